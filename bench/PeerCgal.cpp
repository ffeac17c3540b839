/*
 * Answers the single-body question with CGAL by turning the soup into a Surface_mesh and counting
 * its connected components. The order of the steps matters: repair merges equal points,
 * orientation makes the polygons fit a halfedge mesh, and only then can they be converted.
 */
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <vector>

#include "Peers.h"

bool CgalIsSingleBody(const double* xyz, std::int64_t tri3s) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Point = Kernel::Point_3;
  using Mesh = CGAL::Surface_mesh<Point>;
  namespace PMP = CGAL::Polygon_mesh_processing;

  const auto corners = static_cast<std::size_t>(3 * tri3s);
  std::vector<Point> points;
  points.reserve(corners);
  for (std::size_t c = 0; c < corners; ++c) {
    points.emplace_back(xyz[3 * c], xyz[3 * c + 1], xyz[3 * c + 2]);
  }
  std::vector<std::array<std::size_t, 3>> polygons(static_cast<std::size_t>(tri3s));
  // Every triangle starts with three points of its own, triangle 2 with 6, 7 and 8; neighbours
  // come to share points only through the repair below.
  for (std::size_t t = 0; t < polygons.size(); ++t) polygons[t] = {3 * t, 3 * t + 1, 3 * t + 2};

  PMP::repair_polygon_soup(points, polygons);
  PMP::orient_polygon_soup(points, polygons);
  Mesh mesh;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
  auto component = mesh.add_property_map<Mesh::Face_index, std::size_t>("f:component", 0).first;
  return PMP::connected_components(mesh, component) == 1;
}
