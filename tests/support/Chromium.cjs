// Headless chromium for the browser tests (the view page's and the browser
// page's), driven by puppeteer-core: software GL, no network services of its
// own, a profile of its own that is removed again.
//
// Environment: CHROMIUM (else chromium or chromium-browser on PATH);
// NODE_PATH must reach tools/viewer/node_modules.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (scripts/setup.sh installs it); or set CHROMIUM');
}

// A browser with a window and viewport of width x height.
async function launchChromium(width, height) {
  const args = [
    '--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', `--window-size=${width},${height}`,
  ];
  // The sandbox cannot start as root; as anyone else it stays on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'stlgeoutils-chromium-')),
    defaultViewport: { width, height },
  });
}

// Closes the browser and removes its profile.
async function closeChromium(browser) {
  if (!browser) return;
  const profile = browser.process()?.spawnargs.find((a) => a.startsWith('--user-data-dir='));
  await browser.close();
  if (profile) fs.rmSync(profile.slice('--user-data-dir='.length), { recursive: true, force: true });
}

module.exports = { launchChromium, closeChromium };
