#include "readers/LazyLibraries.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "readers/MeshData.h"

// The libraries' names as the build found them (tools/CMakeLists.txt reads
// them from the libraries themselves), so that the load takes the very ABI
// whose headers declared the table.
#ifndef QSTLGEO_LIBZIP_SONAME
#error "QSTLGEO_LIBZIP_SONAME: the SONAME of libzip, from the build"
#endif
#ifndef QSTLGEO_EXPAT_SONAME
#error "QSTLGEO_EXPAT_SONAME: the SONAME of expat, from the build"
#endif

namespace stlgeo {

namespace {

// One library's handle and the first thing that went wrong with it ("" for
// nothing). The handle is never closed: the functions stay valid for the
// whole process, on every thread.
class Library {
 public:
  explicit Library(const char* soname) : soname_(soname) {
#if defined(__EMSCRIPTEN__)
    // WebAssembly loads no shared library (dlopen would end the module).
    fault_ = "the browser build loads no shared libraries";
#else
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) fault_ = WithoutName(dlerror());
#endif
  }

  template <typename F>
  void Bind(F& function, const char* name) {
    function = nullptr;
    if (!fault_.empty()) return;
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
      fault_ = std::string("it has no ") + name;
      return;
    }
    // POSIX guarantees that dlsym's object pointer converts to a function.
    static_assert(sizeof(F) == sizeof(address));
    std::memcpy(&function, &address, sizeof address);
  }

  const std::string& Fault() const noexcept { return fault_; }

 private:
  // dlerror() starts with the name that was asked for; the message names it
  // once already.
  std::string WithoutName(const char* error) const {
    if (error == nullptr) return "unknown reason";
    const std::string text(error);
    const std::string prefix = std::string(soname_) + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
  }

  const char* soname_;
  void* handle_ = nullptr;
  std::string fault_;
};

template <typename Table>
struct Loaded {
  Table functions{};
  std::string fault;  // the whole reason, after the file's name
};

template <typename Table>
const Table& Checked(const Loaded<Table>& loaded, std::string_view file) {
  if (!loaded.fault.empty()) Fail(file, loaded.fault);
  return loaded.functions;
}

std::string Reason(const char* soname, const char* neededBy, const std::string& fault) {
  return std::string("cannot load ") + soname + " (" + neededBy + " need it): " + fault;
}

Loaded<ZipLibrary> LoadZip() {
  Loaded<ZipLibrary> loaded;
  Library library(QSTLGEO_LIBZIP_SONAME);
  ZipLibrary& f = loaded.functions;
  library.Bind(f.discard, "zip_discard");
  library.Bind(f.error_code_zip, "zip_error_code_zip");
  library.Bind(f.error_fini, "zip_error_fini");
  library.Bind(f.error_init, "zip_error_init");
  library.Bind(f.error_init_with_code, "zip_error_init_with_code");
  library.Bind(f.error_strerror, "zip_error_strerror");
  library.Bind(f.fclose, "zip_fclose");
  library.Bind(f.file_strerror, "zip_file_strerror");
  library.Bind(f.fopen_index, "zip_fopen_index");
  library.Bind(f.fread, "zip_fread");
  library.Bind(f.get_name, "zip_get_name");
  library.Bind(f.get_num_entries, "zip_get_num_entries");
  library.Bind(f.name_locate, "zip_name_locate");
  library.Bind(f.open_from_source, "zip_open_from_source");
  library.Bind(f.source_buffer_create, "zip_source_buffer_create");
  library.Bind(f.source_free, "zip_source_free");
  library.Bind(f.stat_index, "zip_stat_index");
  library.Bind(f.stat_init, "zip_stat_init");
  library.Bind(f.strerror, "zip_strerror");
  if (!library.Fault().empty()) {
    loaded.fault = Reason(QSTLGEO_LIBZIP_SONAME, "3MF and zipped AMF files", library.Fault());
  }
  return loaded;
}

Loaded<ExpatLibrary> LoadExpat() {
  Loaded<ExpatLibrary> loaded;
  Library library(QSTLGEO_EXPAT_SONAME);
  ExpatLibrary& f = loaded.functions;
  library.Bind(f.ErrorString, "XML_ErrorString");
  library.Bind(f.GetCurrentLineNumber, "XML_GetCurrentLineNumber");
  library.Bind(f.GetErrorCode, "XML_GetErrorCode");
  library.Bind(f.Parse, "XML_Parse");
  library.Bind(f.ParserCreateNS, "XML_ParserCreateNS");
  library.Bind(f.ParserFree, "XML_ParserFree");
  library.Bind(f.SetCharacterDataHandler, "XML_SetCharacterDataHandler");
  library.Bind(f.SetElementHandler, "XML_SetElementHandler");
  library.Bind(f.SetEntityDeclHandler, "XML_SetEntityDeclHandler");
  library.Bind(f.SetParamEntityParsing, "XML_SetParamEntityParsing");
  library.Bind(f.SetUserData, "XML_SetUserData");
  library.Bind(f.StopParser, "XML_StopParser");
  if (!library.Fault().empty()) {
    loaded.fault = Reason(QSTLGEO_EXPAT_SONAME, "3MF and AMF files", library.Fault());
  }
  return loaded;
}

}  // namespace

const ZipLibrary& Zip(std::string_view file) {
  static const Loaded<ZipLibrary> loaded = LoadZip();
  return Checked(loaded, file);
}

const ExpatLibrary& Expat(std::string_view file) {
  static const Loaded<ExpatLibrary> loaded = LoadExpat();
  return Checked(loaded, file);
}

}  // namespace stlgeo
