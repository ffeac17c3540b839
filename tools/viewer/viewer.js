// The page of `stlgeoutils view`: the bodies of one mesh, each in its own
// colour, with a table that isolates and frames a body.
//
// The tool embeds the mesh body after body: each body's vertices (a corner
// shared by two bodies is repeated in each) and its triangles are one
// contiguous range, so that a body is drawn alone by a draw range and
// coloured by a vertex range.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

// Colours are used as given, unconverted, and the output is not converted
// either: a lit pixel is then the body's colour times the light, so its hue is
// the body's hue, which is what a reader of a screenshot can check.
THREE.ColorManagement.enabled = false;

const info = JSON.parse(document.getElementById('mesh-info').textContent);
document.body.dataset.bodies = String(info.bodies.length);

async function decode(id) {
  const text = document.getElementById(id).textContent.trim();
  const response = await fetch('data:application/octet-stream;base64,' + text);
  return response.arrayBuffer();
}

// Hues a golden angle apart, so that neighbours in the table differ most.
function bodyColour(rank) {
  return new THREE.Color().setHSL(((rank - 1) * 0.381966) % 1, 0.8, 0.5);
}

function formatNumber(x) {
  if (x === null) return 'open';
  if (x === 0) return '0';
  return String(Number(x.toPrecision(6)));
}

function formatPoint(p) {
  return p.map(formatNumber).join(', ');
}

function fillTable(onPick) {
  const tbody = document.querySelector('#bodies tbody');
  const rows = document.createDocumentFragment();
  info.bodies.forEach((b, i) => {
    const rank = i + 1;
    const tr = document.createElement('tr');
    tr.dataset.rank = String(rank);
    tr.dataset.colour = '#' + bodyColour(rank).getHexString();
    const cells = [String(rank), String(b.triangles), String(b.first_triangle), formatPoint(b.bbox[0]),
      formatPoint(b.bbox[1]), formatNumber(b.area), formatNumber(b.volume), String(b.open_edges),
      String(b.nonmanifold_edges)];
    cells.forEach((text, c) => {
      const td = document.createElement('td');
      if (c === 0) {
        const swatch = document.createElement('span');
        swatch.className = 'swatch';
        swatch.style.background = tr.dataset.colour;
        td.append(swatch);
      }
      td.append(text);
      tr.append(td);
    });
    tr.addEventListener('click', () => onPick(rank, tr));
    rows.append(tr);
  });
  tbody.append(rows);
}

function summaryText() {
  const n = info.bodies.length;
  const reached = n > 0 ? info.bodies[info.first_body - 1].triangles : 0;
  let text = `${info.triangles} triangles, ${n} ${n === 1 ? 'body' : 'bodies'}`;
  if (n > 1) text += `; ${info.distinct_triangles - reached} not reached from the first (body ${info.first_body} holds it)`;
  return text;
}

async function main() {
  // The file name is any bytes a path may hold: it goes in as text only.
  document.title = `${info.name} \u2013 stlgeoutils view`;
  document.getElementById('title').textContent = info.name;
  document.getElementById('summary').textContent = summaryText();

  const [positionBytes, indexBytes] = await Promise.all([decode('mesh-positions'), decode('mesh-indices')]);
  const positions = new Float32Array(positionBytes);
  const indices = new Uint32Array(indexBytes);

  const colours = new Uint8Array(positions.length);
  info.bodies.forEach((b, i) => {
    const c = bodyColour(i + 1);
    const rgb = [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)];
    for (let v = b.vertex_start; v < b.vertex_start + b.vertices; ++v) colours.set(rgb, 3 * v);
  });

  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3, true));
  geometry.setIndex(new THREE.BufferAttribute(indices, 1));
  geometry.computeBoundingSphere();

  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0xf4f4f4);
  const material = new THREE.MeshLambertMaterial({ vertexColors: true, flatShading: true, side: THREE.DoubleSide });
  const mesh = new THREE.Mesh(geometry, material);
  scene.add(mesh);
  // Ambient and a light at the camera: together at most 0.9 of full, so no
  // channel clips and hues stay the bodies' own.
  scene.add(new THREE.AmbientLight(0xffffff, 1.1));
  const camera = new THREE.PerspectiveCamera(40, 1, 1e-3, 1e3);
  const headlight = new THREE.DirectionalLight(0xffffff, 1.7);
  camera.add(headlight);
  scene.add(camera);

  const host = document.getElementById('scene');
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
  renderer.setPixelRatio(window.devicePixelRatio);
  host.prepend(renderer.domElement);
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.screenSpacePanning = true;

  // The triangles the first one does not reach, as lines over their faces,
  // built on first use: for a stray first triangle that is the whole mesh.
  let outline = null;
  function buildOutline() {
    let count = 0;
    info.bodies.forEach((b, i) => { if (i + 1 !== info.first_body) count += b.triangles; });
    const lines = new Uint32Array(6 * count);
    let k = 0;
    info.bodies.forEach((b, i) => {
      if (i + 1 === info.first_body) return;
      b.outline_start = k;
      for (let t = b.triangle_start; t < b.triangle_start + b.triangles; ++t) {
        const a = indices[3 * t], bb = indices[3 * t + 1], c = indices[3 * t + 2];
        lines.set([a, bb, bb, c, c, a], k);
        k += 6;
      }
    });
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', geometry.getAttribute('position'));
    g.setIndex(new THREE.BufferAttribute(lines, 1));
    const m = new THREE.LineSegments(g, new THREE.LineBasicMaterial({ color: 0x202020 }));
    m.renderOrder = 1;
    m.material.depthFunc = THREE.LessEqualDepth;
    return m;
  }

  function render() {
    renderer.render(scene, camera);
  }
  controls.addEventListener('change', render);

  function resize() {
    const w = Math.max(1, host.clientWidth), h = Math.max(1, host.clientHeight);
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    render();
  }
  window.addEventListener('resize', resize);

  function frame(min, max) {
    const box = new THREE.Box3(new THREE.Vector3(...min), new THREE.Vector3(...max));
    const centre = box.getCenter(new THREE.Vector3());
    const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-9);
    const fov = THREE.MathUtils.degToRad(camera.fov);
    const distance = 1.15 * radius / Math.sin(Math.min(fov, fov * camera.aspect) / 2);
    const direction = new THREE.Vector3(1, 0.8, 1.4).normalize();
    camera.position.copy(centre).addScaledVector(direction, distance);
    camera.near = distance / 1000;
    camera.far = distance * 10;
    camera.updateProjectionMatrix();
    controls.target.copy(centre);
    controls.update();
  }

  let selected = null;
  // Draws the selected body alone, or all of them.
  function applySelection() {
    const rank = selected ? Number(selected.dataset.rank) : 0;
    const b = info.bodies[rank - 1];
    if (b) geometry.setDrawRange(3 * b.triangle_start, 3 * b.triangles);
    else geometry.setDrawRange(0, Infinity);
    if (!outline) return;
    if (!b) outline.geometry.setDrawRange(0, Infinity);
    else if (rank === info.first_body) outline.geometry.setDrawRange(0, 0);
    else outline.geometry.setDrawRange(b.outline_start, 6 * b.triangles);
  }
  function showAll() {
    if (selected) selected.classList.remove('selected');
    selected = null;
    applySelection();
    const all = info.bodies.length > 0 ? info.bbox : [[-1, -1, -1], [1, 1, 1]];
    frame(all[0], all[1]);
    render();
  }
  fillTable((rank, tr) => {
    if (selected === tr) { showAll(); return; }
    const b = info.bodies[rank - 1];
    if (selected) selected.classList.remove('selected');
    selected = tr;
    tr.classList.add('selected');
    applySelection();
    frame(b.bbox[0], b.bbox[1]);
    render();
  });
  document.getElementById('all').addEventListener('click', showAll);

  const toggle = document.getElementById('outline');
  toggle.checked = info.bodies.length > 1 && info.distinct_triangles - info.bodies[info.first_body - 1].triangles <= 200000;
  function applyOutline() {
    if (toggle.checked && !outline && info.bodies.length > 1) {
      outline = buildOutline();
      scene.add(outline);
      applySelection();
    }
    if (outline) outline.visible = toggle.checked;
    render();
  }
  toggle.addEventListener('change', applyOutline);

  resize();
  showAll();
  applyOutline();
  requestAnimationFrame(() => {
    render();
    document.body.dataset.rendered = '1';
  });
}

main().catch((error) => {
  console.error(error);
  document.getElementById('summary').textContent = 'The page could not show the mesh: ' + error;
});
