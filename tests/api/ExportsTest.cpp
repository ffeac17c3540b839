// The shared library's dynamic symbol table defines the three entry points
// under their namespace-qualified names and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Symbols {
  std::set<std::string> functions;  // nm types T, W, i
  std::set<std::string> others;     // "type name" of everything else
};

// Parses "address type name" lines of nm -D --defined-only -C.
Symbols DefinedDynamicSymbols(const std::string& library) {
  Symbols symbols;
  const std::string command = "nm -D --defined-only -C '" + library + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
  if (!nm) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, nm.get()) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t first = text.find(' ');
    if (first == std::string::npos || first + 2 >= text.size()) {
      symbols.others.insert(text);
      continue;
    }
    const char type = text[first + 1];
    const std::string name = text.substr(first + 3);
    if (type == 'T' || type == 'W' || type == 'i') {
      symbols.functions.insert(name);
    } else {
      symbols.others.insert(std::string(1, type) + " " + name);
    }
  }
  return symbols;
}

TEST(Exports, ExactlyTheThreeEntryPoints) {
  const Symbols symbols = DefinedDynamicSymbols(QSTLGEO_LIBRARY_PATH);
  EXPECT_THAT(symbols.functions,
              ElementsAre("QuelvarSTLGeoUtils::IsSingleBody(unsigned int, double*)",
                          "QuelvarSTLGeoUtils::IsSingleBodyDebug(unsigned int, double*, char*)",
                          "QuelvarSTLGeoUtils::IsSingleBodyQuick(unsigned int, int*)"));
  EXPECT_THAT(symbols.others, IsEmpty());
}

}  // namespace
