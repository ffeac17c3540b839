/*
 * Feeds an XML document to expat in pieces and passes each element and text run on to an
 * XmlHandler. Feed and Finish both go through Parse; expat calls back into OnStart, OnEnd and
 * OnText, which run the handler inside Guarded. A fault there is kept in pending_, pendingClass_
 * and failed_, and Parse throws it with the line number once expat has returned. Callers feed the
 * pieces in order, then call Finish once.
 */
#include "readers/XmlStream.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <new>

#include "readers/LazyLibraries.h"
#include "readers/MeshData.h"

namespace stlgeo {

namespace {

// Names arrive as "URI\x01local" when they have a namespace.
constexpr char kSeparator = '\x01';

// Cuts at the last separator: "urn:a\x01mesh" gives ns "urn:a" and local "mesh", a plain "mesh" an
// empty ns. Both views point into `name`, so they live no longer than it does.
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

}  // namespace

template <typename F>
void XmlStream::Guarded(F&& call) {
  // expat may still deliver a callback after it was told to stop; the first fault is the one to
  // report, so later calls do nothing.
  if (failed_) return;
  try {
    call();
  } catch (const Error& e) {
    pending_ = e.what;
    pendingClass_ = e.kind;
    failed_ = true;
  } catch (const std::bad_alloc&) {
    pending_ = "out of memory";
    pendingClass_ = ErrorClass::Memory;
    failed_ = true;
  } catch (const std::exception& e) {
    // pendingClass_ keeps its initial Format here.
    pending_ = e.what();
    failed_ = true;
  }
  // XML_FALSE makes the stop final: the parser cannot be resumed.
  if (failed_) Expat(name_).StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void XmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto& stream = *static_cast<XmlStream*>(self);
  stream.Guarded([&] {
    std::string_view ns, local;
    Split(name, ns, local);
    stream.handler_.Start(ns, local, attributes);
  });
}

void XmlStream::OnEnd(void* self, const char* name) {
  auto& stream = *static_cast<XmlStream*>(self);
  stream.Guarded([&] {
    std::string_view ns, local;
    Split(name, ns, local);
    stream.handler_.End(ns, local);
  });
}

void XmlStream::OnText(void* self, const char* text, int length) {
  auto& stream = *static_cast<XmlStream*>(self);
  stream.Guarded([&] { stream.handler_.Text(std::string_view(text, static_cast<std::size_t>(length))); });
}

// Does not go through Guarded, as no handler is called; it leaves the same state behind, so Parse
// reports it the same way.
void XmlStream::OnEntity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                         const char*) {
  auto& stream = *static_cast<XmlStream*>(self);
  if (stream.failed_) return;
  stream.pending_ = "XML entity declarations are refused";
  stream.failed_ = true;
  Expat(stream.name_).StopParser(static_cast<XML_Parser>(stream.parser_), XML_FALSE);
}

// Steps over name and value pairs up to the null name; the first match wins, whatever its
// namespace.
const char* Attribute(const char** attributes, std::string_view local) noexcept {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    std::string_view ns, name;
    Split(a[0], ns, name);
    if (name == local) return a[1];
  }
  return nullptr;
}

// The handler is held by reference and must outlive the stream. expat gets `this` as its user
// data, which a copied or moved stream would leave pointing at the wrong object.
XmlStream::XmlStream(std::string name, XmlHandler& handler)
    : name_(std::move(name)), parser_(Expat(name_).ParserCreateNS(nullptr, kSeparator)), handler_(handler) {
  if (parser_ == nullptr) throw std::bad_alloc();
  const ExpatLibrary& xml = Expat(name_);
  const auto parser = static_cast<XML_Parser>(parser_);
  xml.SetUserData(parser, this);
  xml.SetElementHandler(parser, OnStart, OnEnd);
  xml.SetCharacterDataHandler(parser, OnText);
  xml.SetEntityDeclHandler(parser, OnEntity);
  // No external DTD or entity is ever fetched.
  xml.SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  Expat(name_).ParserFree(static_cast<XML_Parser>(parser_));
}

std::uint64_t XmlStream::Line() const noexcept {
  return Expat(name_).GetCurrentLineNumber(static_cast<XML_Parser>(parser_));
}

void XmlStream::Parse(const char* data, std::size_t size, bool last) {
  const ExpatLibrary& xml = Expat(name_);
  const auto parser = static_cast<XML_Parser>(parser_);
  // Runs at least once, so that Finish, with no bytes, still makes its closing call.
  do {
    // expat takes an int length: large pieces go in several calls.
    const std::size_t piece = std::min<std::size_t>(size, INT_MAX / 2);
    // Only the last piece may be marked final: expat takes no more input after it.
    const bool final = last && piece == size;
    const XML_Status status = xml.Parse(parser, data, static_cast<int>(piece), final ? XML_TRUE : XML_FALSE);
    // Tested before the status, since a stopped parser also returns an error, and its text would
    // hide the real fault.
    if (failed_) FailAt(name_, Line(), pending_, pendingClass_);
    if (status != XML_STATUS_OK) {
      FailAt(name_, Line(), std::string("not well-formed XML: ") + xml.ErrorString(xml.GetErrorCode(parser)));
    }
    data += piece;
    size -= piece;
  } while (size != 0);
}

void XmlStream::Feed(const char* data, std::size_t size) {
  if (size != 0) Parse(data, size, false);
}

// The final call is what makes expat report a document that ends with elements still open.
void XmlStream::Finish() { Parse(nullptr, 0, true); }

}  // namespace stlgeo
