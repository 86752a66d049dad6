// Shared fixture for the title bar page tests: a tiny local web server over
// assets/, the system's Chromium driven by playwright-core, and a stand-in for
// the client's page-side command call.
import { before, after } from 'node:test';
import { createServer } from 'node:http';
import { readFile, mkdir } from 'node:fs/promises';
import { extname, join, normalize, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '..', '..');
export const assets = join(repo, 'assets');
export const artifacts = join(repo, 'tests', 'artifacts', 'browser');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves assets/ on 127.0.0.1 so the page's relative font addresses resolve as
// they do against the client's own scheme. `requests` records every path asked.
export async function startServer() {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    requests.push(path);
    const file = normalize(join(assets, path));
    if (!file.startsWith(assets + '/')) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/title-bar.html`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

// playwright-core never fetches a browser: it drives the system's Chromium,
// each launch with a fresh temporary profile.
// Starts the page server and the browser before a test file's tests and
// closes both after them; the returned object's fields are set meanwhile.
export function sharedBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export const englishLabels = Object.freeze({
  home: 'Home',
  back: 'Back',
  forward: 'Forward',
  reload: 'Reload',
  minimize: 'Minimize',
  maximize: 'Maximize',
  restore: 'Restore',
  close: 'Close',
  update: 'Update to {version}',
  updating: 'Downloading the update …',
  updateFailed: 'Update failed',
});

// A title bar state as the client publishes it, with the given fields changed.
export function state(changes = {}) {
  return {
    title: 'brisquel',
    dark: null,
    background: null,
    maximized: false,
    focused: true,
    loading: true,
    update: null,
    updating: false,
    updateFailed: false,
    canGoBack: false,
    canGoForward: false,
    labels: { ...englishLabels },
    ...changes,
  };
}

// Installs window.__brisquel.invoke before the page's script runs.
//   answer:      what title_bar_state resolves with (undefined: the state above)
//   reject:      commands whose promise rejects
//   throws:      commands whose call throws at once
//   noBridge:    leave window.__brisquel undefined
// Every call lands in window.__calls as { command, args }.
function installBridge(options) {
  window.__calls = [];
  if (options.noBridge) return;
  window.__brisquel = {
    invoke(command, args) {
      window.__calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
      if ((options.throws ?? []).includes(command)) throw new Error('bridge gone');
      if ((options.reject ?? []).includes(command)) return Promise.reject('refused');
      if (command === 'title_bar_state') {
        return Promise.resolve(options.answer);
      }
      return Promise.resolve(null);
    },
  };
}

// Opens the page in a fresh context. Uncaught page errors collect in
// `errors`, so a test can require that none happened.
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 900, height: 38 },
    deviceScaleFactor: options.scale ?? 1,
    colorScheme: options.colorScheme ?? 'light',
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  const bridge = { ...options.bridge };
  if (!('answer' in bridge)) bridge.answer = state();
  await context.addInitScript(installBridge, bridge);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(url);
  if (!bridge.noBridge) {
    await page.waitForFunction(() => window.__calls.length > 0);
  }
  // Lets the start-up answer settle before the test looks.
  await page.waitForTimeout(20);
  return { page, context, errors };
}

export function apply(page, next) {
  return page.evaluate((s) => window.titleBar.apply(s), next);
}

export function calls(page) {
  return page.evaluate(() => window.__calls);
}

export function actions(page) {
  return page.evaluate(() =>
    window.__calls.filter((c) => c.command === 'title_bar').map((c) => c.args.action));
}

export async function screenshot(page, name) {
  await mkdir(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

// Waits until the page has rendered a few frames, long enough for media-query
// change events, which fire with the next rendering update.
export function settle(page) {
  return page.evaluate(() => new Promise((done) => {
    let left = 3;
    const frame = () => (--left === 0 ? done() : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  }));
}
