// XmlStream: an XML document fed in pieces to a handler of its elements,
// with namespaces resolved. Entity declarations are refused outright: mesh
// formats need none, and they are how an XML file blows up its reader.
#ifndef QSTLGEO_TOOLS_READERS_XMLSTREAM_H
#define QSTLGEO_TOOLS_READERS_XMLSTREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "readers/MeshData.h"

namespace stlgeo {

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `ns` is the element's namespace URI ("" without one), `local` its name
  // without prefix; `attributes` alternates names and values, ends in null.
  virtual void Start(std::string_view ns, std::string_view local, const char** attributes) = 0;
  virtual void End(std::string_view ns, std::string_view local) = 0;
  virtual void Text(std::string_view text) { (void)text; }
};

// The value of attribute `local` (any namespace), or null.
const char* Attribute(const char** attributes, std::string_view local) noexcept;

class XmlStream {
 public:
  // `name` names the document in messages ("FILE" or "FILE: ENTRY").
  XmlStream(std::string name, XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Throws ReadError "NAME: line N: what" for malformed XML and for what the
  // handler throws as XmlStream::Error.
  void Feed(const char* data, std::size_t size);
  void Finish();

  // Thrown by handlers for a fault of the content; the stream adds the line.
  struct Error {
    std::string what;
    ErrorClass kind = ErrorClass::Format;
  };

  std::uint64_t Line() const noexcept;

 private:
  void Parse(const char* data, std::size_t size, bool last);
  // The parser's callbacks, which must not throw through its C frames: a
  // fault stops the parser, and Parse raises it once the parser returns.
  template <typename F>
  void Guarded(F&& call);
  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  static void OnText(void* self, const char* text, int length);
  static void OnEntity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                       const char*);

  std::string name_;
  void* parser_;  // XML_Parser
  XmlHandler& handler_;
  std::string pending_;  // the fault that stopped the parser
  ErrorClass pendingClass_ = ErrorClass::Format;
  bool failed_ = false;
};

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_XMLSTREAM_H
