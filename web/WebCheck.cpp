// The module of the browser page: a file that the page has put into the
// module's file system is checked as `stlgeoutils check --bodies` checks it,
// and what the page shows comes from the tool's own code: the answer line,
// the body table, the view page and the bodies' STL files of split.
//
// Each call answers through one buffer of the module's, valid until the next
// call: qstlgeo_check and qstlgeo_view_page a NUL-terminated text, and
// qstlgeo_body_stl bytes whose count qstlgeo_answer_size gives.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "readers/MeshData.h"
#include "stlgeoutils/CheckFile.h"
#include "stlgeoutils/Output.h"
#include "stlgeoutils/Split.h"
#include "stlgeoutils/View.h"

namespace {

struct Session {
  std::string path;
  std::vector<stlgeo::CheckResult> results;  // of the last check, kept for the view and the bodies
  std::string answer;
};

Session& TheSession() {
  static Session session;
  return session;
}

const char* Answer(std::string text) {
  Session& session = TheSession();
  session.answer = std::move(text);
  return session.answer.c_str();
}

// The result of the last check, or null for an index it does not have.
const stlgeo::CheckResult* ResultAt(int index) {
  const Session& session = TheSession();
  if (index < 0 || static_cast<std::size_t>(index) >= session.results.size()) return nullptr;
  return &session.results[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" {

// Checks the file at `path` (relative to the current directory, as the
// tool's lines name it), with --merge-positions when `mergePositions` is
// not 0. Answers a JSON object: {"results": [...]} with, per mesh, "name"
// (the tool's name of it), "line"
// (the tool's result line), "table" (its body lines), "json" (its JSON row
// with the body list, as text), "bodies" and "files" (split's file name of
// each body, largest first); or {"error": the tool's error line}.
EMSCRIPTEN_KEEPALIVE const char* qstlgeo_check(const char* path, int mergePositions) {
  Session& session = TheSession();
  session.results.clear();
  session.path = path;
  nlohmann::ordered_json answer;
  try {
    stlgeo::CheckOptions options;
    options.mergePositions = mergePositions != 0;
    // The table's figures and the bodies' triangles, for the view and split.
    options.detail = stlgeo::BodyDetail::Mesh;
    session.results = stlgeo::CheckFile(session.path, options);
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const stlgeo::CheckResult& result : session.results) {
      nlohmann::ordered_json one;
      one["name"] = stlgeo::ResultName(result);
      one["line"] = stlgeo::ResultLine(result);
      one["table"] = stlgeo::BodyLines(result);
      one["json"] = stlgeo::ResultJson(result);
      one["bodies"] = result.bodies;
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      const std::string object = result.inObjects ? result.objectId : std::string();
      for (std::size_t rank = 1; rank <= result.bodyMesh->Bodies(); ++rank) {
        files.push_back({{"name", stlgeo::BodyFileName("", session.path, rank, object)},
                         {"triangles", result.bodyMesh->BodyEnd(rank) - result.bodyMesh->BodyBegin(rank)}});
      }
      one["files"] = std::move(files);
      results.push_back(std::move(one));
    }
    answer["results"] = std::move(results);
  } catch (const stlgeo::ReadError& e) {
    session.results.clear();
    answer["error"] = "stlgeoutils: " + stlgeo::ErrorLine(e);
  } catch (const std::bad_alloc&) {
    session.results.clear();
    answer["error"] = "stlgeoutils: " + stlgeo::ErrorLine(stlgeo::ReadError(session.path, "out of memory"));
  }
  return Answer(answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The page of `stlgeoutils view` for mesh `index` of the last check; "" when
// there is none or it cannot be made.
EMSCRIPTEN_KEEPALIVE const char* qstlgeo_view_page(int index) {
  const stlgeo::CheckResult* result = ResultAt(index);
  try {
    return Answer(result != nullptr ? stlgeo::ViewPage(*result) : std::string());
  } catch (const std::bad_alloc&) {
    return Answer(std::string());
  }
}

// The binary STL that split writes for body `rank` (from 1) of mesh `index`
// of the last check; no bytes when there is no such body.
EMSCRIPTEN_KEEPALIVE const char* qstlgeo_body_stl(int index, int rank) {
  const stlgeo::CheckResult* result = ResultAt(index);
  try {
    if (result == nullptr || rank < 1 || static_cast<std::size_t>(rank) > result->bodyMesh->Bodies()) {
      return Answer(std::string());
    }
    return Answer(stlgeo::BodyStl(*result->bodyMesh, static_cast<std::size_t>(rank)));
  } catch (const std::bad_alloc&) {
    return Answer(std::string());
  }
}

// Bytes of the last answer, without the NUL after a text.
EMSCRIPTEN_KEEPALIVE std::size_t qstlgeo_answer_size() { return TheSession().answer.size(); }

// Lets go of the last check's meshes.
EMSCRIPTEN_KEEPALIVE void qstlgeo_release() {
  Session& session = TheSession();
  session.results = {};
  session.answer = std::string();
}

}  // extern "C"
