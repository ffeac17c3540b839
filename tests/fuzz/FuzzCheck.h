// What the entry-point targets share: the debug channel of the fuzzing
// process, exact-size copies of the input, and the description of a finding.
#ifndef QSTLGEO_TESTS_FUZZ_FUZZCHECK_H
#define QSTLGEO_TESTS_FUZZ_FUZZCHECK_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ChannelProbe.h"
#include "FuzzInput.h"

namespace qstlgeo_test {

inline ChannelProbe& Channel() {
  static ChannelProbe probe;
  if (!probe.Bound()) Finding("debug channel", "cannot bind this process's channel");
  return probe;
}

// A heap block of exactly these elements, so that AddressSanitizer stops a
// read of one element more (a vector may have room behind its end).
template <class T>
std::unique_ptr<T[]> ExactCopy(const std::vector<T>& values) {
  auto copy = std::make_unique<T[]>(values.size());
  std::copy(values.begin(), values.end(), copy.get());
  return copy;
}

inline std::string DescribeSoup(const std::vector<double>& xyz, std::size_t count) {
  std::string text = "count " + std::to_string(count) + ":";
  char number[40];
  for (std::size_t i = 0; i < count && i < 9 * 64; ++i) {
    std::snprintf(number, sizeof number, "%s%a", i % 9 == 0 ? "\n  " : " ", xyz[i]);
    text += number;
  }
  return text;
}

inline std::string DescribeIndexed(const std::vector<std::int32_t>& indices) {
  std::string text = "tri3Count " + std::to_string(indices.size() / 3) + ":";
  for (std::size_t i = 0; i < indices.size() && i < 3 * 64; ++i) {
    text += (i % 3 == 0 ? "\n  " : " ") + std::to_string(indices[i]);
  }
  return text;
}

inline std::string DescribeMessages(const std::vector<std::string>& messages) {
  std::string text = std::to_string(messages.size()) + " message(s)";
  for (const std::string& m : messages) text += "\n  [" + m + "]";
  return text;
}

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_FUZZ_FUZZCHECK_H
