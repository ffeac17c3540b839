// The page of `stlgeoutils view` in a real browser: headless chromium with
// software GL, driven by puppeteer-core.
//
//   node ViewerTest.cjs TOOL WORKDIR
//
// Environment: CHROMIUM (else chromium or chromium-browser on PATH);
// NODE_PATH must reach tools/viewer/node_modules.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchChromium, closeChromium } = require('../support/Chromium.cjs');

const [tool, workArg] = process.argv.slice(2);
if (!tool || !workArg) {
  console.error('usage: node ViewerTest.cjs TOOL WORKDIR');
  process.exit(2);
}
fs.mkdirSync(workArg, { recursive: true });
const work = fs.mkdtempSync(path.join(workArg, 'run-'));

// A box of n x n quads on each face, as triangles of three corners.
function box(origin, size, n) {
  const tris = [];
  const faces = [
    [0, 1, 2, 0], [0, 1, 2, 1], [1, 2, 0, 0], [1, 2, 0, 1], [2, 0, 1, 0], [2, 0, 1, 1],
  ];
  for (const [u, v, w, side] of faces) {
    const at = (i, j) => {
      const p = [0, 0, 0];
      p[u] = (size * i) / n;
      p[v] = (size * j) / n;
      p[w] = side * size;
      return p.map((c, k) => c + origin[k]);
    };
    for (let i = 0; i < n; ++i) {
      for (let j = 0; j < n; ++j) {
        const a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        // Outward winding: the far face (side 1) as is, the near one reversed.
        if (side) tris.push([a, b, c], [a, c, d]);
        else tris.push([a, c, b], [a, d, c]);
      }
    }
  }
  return tris;
}

function asciiStl(tris) {
  const lines = ['solid bodies'];
  for (const t of tris) {
    lines.push('facet normal 0 0 0', 'outer loop');
    for (const p of t) lines.push(`vertex ${p[0]} ${p[1]} ${p[2]}`);
    lines.push('endloop', 'endfacet');
  }
  lines.push('endsolid bodies');
  return lines.join('\n') + '\n';
}

// The tool's output; exit status 1 (not a single body) is an answer too.
function run(args) {
  const r = spawnSync(tool, args, { encoding: 'utf8' });
  if (r.status !== 0 && r.status !== 1) throw new Error(`${tool} ${args.join(' ')}: exit ${r.status}: ${r.stderr}`);
  return r.stdout;
}

let browser;
const consoleErrors = [];

before(async () => {
  browser = await launchChromium(1000, 700);
});

after(async () => {
  await closeChromium(browser);
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens the page of `mesh` (written to the work directory) and waits for
// its first frame; every request that leaves the page's file is refused and
// counted as an error.
async function openPage(name, text, pageName = name + '.html') {
  const meshPath = path.join(work, name);
  fs.writeFileSync(meshPath, text);
  const pagePath = path.join(work, pageName);
  run(['view', meshPath, '-o', pagePath]);
  const bodies = JSON.parse(run(['check', '--bodies', '--json', meshPath]).trim());
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    const url = r.url();
    if (url.startsWith('data:') || url === 'file://' + pagePath) {
      r.continue();
    } else {
      errors.push('request: ' + url);
      r.abort();
    }
  });
  await page.goto('file://' + pagePath);
  await page.waitForFunction(() => document.body.dataset.rendered === '1', { timeout: 60000 });
  return { page, bodies, errors };
}

async function tableRows(page) {
  return page.$$eval('#bodies tbody tr', (rows) =>
    rows.map((tr) => ({ colour: tr.dataset.colour, cells: [...tr.cells].map((td) => td.textContent.trim()) })));
}

function near(text, value) {
  const x = Number(text);
  return Math.abs(x - value) <= 1e-5 * Math.max(1, Math.abs(value));
}

function assertTableMatches(rows, list) {
  assert.equal(rows.length, list.length, 'one row per body');
  rows.forEach(({ cells }, i) => {
    const b = list[i];
    const where = `row ${i + 1}: ${cells.join(' | ')}`;
    assert.equal(cells[0], String(i + 1), where);
    assert.equal(cells[1], String(b.triangles), where);
    assert.equal(cells[2], String(b.first_triangle), where);
    const lo = cells[3].split(',').map((s) => s.trim());
    const hi = cells[4].split(',').map((s) => s.trim());
    for (let k = 0; k < 3; ++k) {
      assert.ok(near(lo[k], b.bbox[0][k]) && near(hi[k], b.bbox[1][k]), where);
    }
    assert.ok(near(cells[5], b.area), where);
    if (b.volume === null) assert.equal(cells[6], 'open', where);
    else assert.ok(near(cells[6], b.volume), where);
    assert.equal(cells[7], String(b.open_edges), where);
    assert.equal(cells[8], String(b.nonmanifold_edges), where);
  });
}

function hue(r, g, b) {
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  if (max === min) return null;
  const d = max - min;
  let h;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

// Pixels of the canvas's screenshot whose hue is each colour's (lighting
// scales a colour, so it keeps its hue; the outline and the background
// are grey and have none).
async function pixelsOfColours(page, colours) {
  const canvas = await page.$('#scene canvas');
  const png = await canvas.screenshot({ type: 'png' });
  const reader = await browser.newPage();
  const counts = await reader.evaluate(async (dataUrl, targets) => {
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(image, 0, 0);
    return { width: c.width, height: c.height, data: Array.from(ctx.getImageData(0, 0, c.width, c.height).data) };
  }, 'data:image/png;base64,' + Buffer.from(png).toString('base64'), colours);
  await reader.close();
  const wanted = colours.map((hex) => {
    const v = parseInt(hex.slice(1), 16);
    return hue((v >> 16) & 255, (v >> 8) & 255, v & 255);
  });
  const found = colours.map(() => 0);
  const d = counts.data;
  for (let i = 0; i < d.length; i += 4) {
    const r = d[i], g = d[i + 1], b = d[i + 2];
    const max = Math.max(r, g, b), min = Math.min(r, g, b);
    if (max < 40 || (max - min) / max < 0.4) continue;
    const h = hue(r, g, b);
    wanted.forEach((w, k) => {
      const diff = Math.abs(h - w);
      if (Math.min(diff, 360 - diff) <= 6) ++found[k];
    });
  }
  return found;
}

const boxes = [
  ...box([0, 0, 0], 1, 1),       // 12 triangles, first in the file
  ...box([2, 0, 0], 1.5, 3),     // 108, the largest
  ...box([0, 2.5, 0], 1.2, 2),   // 48
  [[0, 0, 2.5], [2, 0, 2.5], [0, 2, 2.5]],  // one open triangle
];

test('a multi-body page: table as --bodies --json, every body drawn in its colour, no error', async () => {
  const { page, bodies, errors } = await openPage('bodies.stl', asciiStl(boxes));
  assert.equal(bodies.bodies, 4);
  assert.deepEqual(bodies.body_list.map((b) => b.triangles), [108, 48, 12, 1]);
  assert.equal(await page.evaluate(() => document.body.dataset.bodies), '4');
  const rows = await tableRows(page);
  assertTableMatches(rows, bodies.body_list);
  const colours = rows.map((r) => r.colour);
  assert.equal(new Set(colours).size, colours.length, 'each body its own colour');
  const found = await pixelsOfColours(page, colours);
  found.forEach((n, i) => assert.ok(n >= 20, `body ${i + 1} (${colours[i]}): ${n} pixels of its colour`));
  assert.deepEqual(errors, []);
  await page.close();
});

test('clicking a row shows that body alone; "Show all bodies" brings the rest back', async () => {
  const { page, errors } = await openPage('click.stl', asciiStl(boxes));
  const rows = await tableRows(page);
  const colours = rows.map((r) => r.colour);
  await page.click('#bodies tbody tr:nth-child(3)');
  const alone = await pixelsOfColours(page, colours);
  assert.ok(alone[2] >= 1000, `body 3 framed: ${alone[2]} pixels`);
  assert.deepEqual([alone[0], alone[1], alone[3]], [0, 0, 0], 'the other bodies are hidden');
  assert.equal(await page.$eval('#bodies tbody tr:nth-child(3)', (tr) => tr.classList.contains('selected')), true);
  await page.click('#all');
  const all = await pixelsOfColours(page, colours);
  all.forEach((n, i) => assert.ok(n >= 20, `body ${i + 1} back: ${n} pixels`));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a single body gives one row', async () => {
  const { page, bodies, errors } = await openPage('cube.stl', asciiStl(box([0, 0, 0], 1, 2)));
  assert.equal(bodies.bodies, 1);
  assert.equal(await page.evaluate(() => document.body.dataset.bodies), '1');
  const rows = await tableRows(page);
  assertTableMatches(rows, bodies.body_list);
  assert.equal(rows.length, 1);
  const found = await pixelsOfColours(page, [rows[0].colour]);
  assert.ok(found[0] >= 1000, `${found[0]} pixels of its colour`);
  assert.deepEqual(errors, []);
  await page.close();
});

// A file name is text wherever the page shows it: markup in it, or the
// start of a comment inside the script that holds the page's data, neither
// breaks the page nor becomes markup.
test('a file name with markup is shown as text and the page still renders', async () => {
  const names = ['x<!--<script>.stl', 'x<b>&amp;<img src=y onerror=alert(1)>.stl', 'sep\u2028\u2029.stl'];
  for (const [i, name] of names.entries()) {
    // The page's own name is plain, so that its URL needs no escapes.
    const { page, errors } = await openPage(name, asciiStl(box([0, 0, 0], 1, 1)), `named-${i}.html`);
    assert.equal(await page.evaluate(() => document.body.dataset.bodies), '1', name);
    assert.equal(await page.$eval('#title', (h) => h.textContent), name);
    assert.equal(await page.title(), `${name} \u2013 stlgeoutils view`);
    assert.equal(await page.$$eval('#side b, #side img, head b', (e) => e.length), 0, name);
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});
