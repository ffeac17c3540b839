#include "readers/XmlStream.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>

#include "readers/MeshData.h"

namespace stlgeo {

namespace {

// Names arrive as "URI\x01local" when they have a namespace.
constexpr char kSeparator = '\x01';

void Split(const char* name, std::string_view& ns, std::string_view& local) {
  const std::string_view whole(name);
  const std::size_t at = whole.rfind(kSeparator);
  if (at == std::string_view::npos) {
    ns = {};
    local = whole;
  } else {
    ns = whole.substr(0, at);
    local = whole.substr(at + 1);
  }
}

// Runs a handler call; a throw stops the parser with the message kept for
// Feed to raise, since nothing may unwind through expat's C frames.
template <typename F>
void Guarded(XmlStream& stream, XML_Parser parser, F&& call) {
  if (stream.failed_) return;
  try {
    call();
  } catch (const XmlStream::Error& e) {
    stream.pending_ = e.what;
    stream.failed_ = true;
  } catch (const std::bad_alloc&) {
    stream.pending_ = "out of memory";
    stream.failed_ = true;
  } catch (const std::exception& e) {
    stream.pending_ = e.what();
    stream.failed_ = true;
  }
  if (stream.failed_) XML_StopParser(parser, XML_FALSE);
}

struct Context {
  XmlStream* stream;
  XML_Parser parser;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  const Context& c = *static_cast<Context*>(data);
  Guarded(*c.stream, c.parser, [&] {
    std::string_view ns, local;
    Split(name, ns, local);
    c.stream->handler_.Start(ns, local, attributes);
  });
}

void OnEnd(void* data, const XML_Char* name) {
  const Context& c = *static_cast<Context*>(data);
  Guarded(*c.stream, c.parser, [&] {
    std::string_view ns, local;
    Split(name, ns, local);
    c.stream->handler_.End(ns, local);
  });
}

void OnText(void* data, const XML_Char* text, int length) {
  const Context& c = *static_cast<Context*>(data);
  Guarded(*c.stream, c.parser,
          [&] { c.stream->handler_.Text(std::string_view(text, static_cast<std::size_t>(length))); });
}

void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
              const XML_Char*, const XML_Char*) {
  const Context& c = *static_cast<Context*>(data);
  if (c.stream->failed_) return;
  c.stream->pending_ = "XML entity declarations are refused";
  c.stream->failed_ = true;
  XML_StopParser(c.parser, XML_FALSE);
}

}  // namespace

const char* Attribute(const char** attributes, std::string_view local) noexcept {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    std::string_view ns, name;
    Split(a[0], ns, name);
    if (name == local) return a[1];
  }
  return nullptr;
}

XmlStream::XmlStream(std::string name, XmlHandler& handler)
    : name_(std::move(name)), parser_(XML_ParserCreateNS(nullptr, kSeparator)), handler_(handler) {
  if (parser_ == nullptr) throw std::bad_alloc();
  const auto parser = static_cast<XML_Parser>(parser_);
  auto* context = new Context{this, parser};
  XML_SetUserData(parser, context);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetEntityDeclHandler(parser, OnEntity);
  // No external DTD or entity is ever fetched.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  const auto parser = static_cast<XML_Parser>(parser_);
  delete static_cast<Context*>(XML_GetUserData(parser));
  XML_ParserFree(parser);
}

std::uint64_t XmlStream::Line() const noexcept {
  return XML_GetCurrentLineNumber(static_cast<XML_Parser>(parser_));
}

void XmlStream::Parse(const char* data, std::size_t size, bool last) {
  const auto parser = static_cast<XML_Parser>(parser_);
  do {
    // expat takes an int length: large pieces go in several calls.
    const std::size_t piece = std::min<std::size_t>(size, INT_MAX / 2);
    const bool final = last && piece == size;
    const XML_Status status = XML_Parse(parser, data, static_cast<int>(piece), final ? XML_TRUE : XML_FALSE);
    if (failed_) FailAt(name_, Line(), pending_);
    if (status != XML_STATUS_OK) {
      FailAt(name_, Line(), std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    }
    data += piece;
    size -= piece;
  } while (size != 0);
}

void XmlStream::Feed(const char* data, std::size_t size) {
  if (size != 0) Parse(data, size, false);
}

void XmlStream::Finish() { Parse(nullptr, 0, true); }

}  // namespace stlgeo
