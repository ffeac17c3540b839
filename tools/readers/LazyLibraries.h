// LazyLibraries: libzip and expat, loaded when a file first needs them.
// Most runs read STL, OBJ, OFF or PLY; linking the two outright made every
// start map and bind libzip's own dependencies (libcrypto, libbz2, libz)
// too, which cost more than the whole check of a small file. Only the few
// functions that ZipArchive and XmlStream call are looked up.
#ifndef QSTLGEO_TOOLS_READERS_LAZYLIBRARIES_H
#define QSTLGEO_TOOLS_READERS_LAZYLIBRARIES_H

#include <expat.h>
#include <zip.h>

#include <string_view>

namespace stlgeo {

// The prototypes come from the libraries' own headers, so a call through
// the table is checked as a direct call would be.
struct ZipLibrary {
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_source_buffer_create) source_buffer_create;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_strerror) strerror;
};

struct ExpatLibrary {
  decltype(&::XML_ErrorString) ErrorString;
  decltype(&::XML_GetCurrentLineNumber) GetCurrentLineNumber;
  decltype(&::XML_GetErrorCode) GetErrorCode;
  decltype(&::XML_Parse) Parse;
  decltype(&::XML_ParserCreateNS) ParserCreateNS;
  decltype(&::XML_ParserFree) ParserFree;
  decltype(&::XML_SetCharacterDataHandler) SetCharacterDataHandler;
  decltype(&::XML_SetElementHandler) SetElementHandler;
  decltype(&::XML_SetEntityDeclHandler) SetEntityDeclHandler;
  decltype(&::XML_SetParamEntityParsing) SetParamEntityParsing;
  decltype(&::XML_SetUserData) SetUserData;
  decltype(&::XML_StopParser) StopParser;
};

// The library's functions, loaded on the first call from any thread and
// kept for the rest of the process. Throws ReadError "FILE: what" naming
// `file`, the file that needs the library, when it cannot be loaded (or
// lacks a function); every later call throws the same for its own file.
const ZipLibrary& Zip(std::string_view file);
const ExpatLibrary& Expat(std::string_view file);

}  // namespace stlgeo

#endif  // QSTLGEO_TOOLS_READERS_LAZYLIBRARIES_H
