// Fonts, layout, motion and the rendered look of the title bar page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  sharedBrowser, openPage, state, apply, settle, screenshot, artifacts, repo,
} from './harness.mjs';

const shared = sharedBrowser();

const LATIN = '/fonts/inter-latin-5.3.0.woff2';
const LATIN_EXT = '/fonts/inter-latin-ext-5.3.0.woff2';

function faces(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].map((f) => ({
      family: f.family.replace(/"/g, ''),
      style: f.style,
      weight: f.weight,
      status: f.status,
      latinExt: f.unicodeRange.includes('U+1E00-1E9F'),
    }));
  });
}

// The font the engine actually drew the title with.
async function titleFonts(page) {
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#title' });
  await cdp.send('CSS.enable');
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
  await cdp.detach();
  return fonts;
}

test('Inter loads from the relative addresses, each subset only when needed', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: state({ title: 'Inbox' }) },
  });
  const before = shared.server.requests.length;
  await page.waitForFunction(() => document.fonts.status === 'loaded');
  let seen = await faces(page);
  assert.deepEqual(seen.map(({ family, style, weight }) => [family, style, weight]), [
    ['Inter', 'normal', '100 900'],
    ['Inter', 'normal', '100 900'],
  ]);
  assert.equal(seen.find((f) => !f.latinExt).status, 'loaded');
  assert.equal(seen.find((f) => f.latinExt).status, 'unloaded');
  assert.ok(shared.server.requests.includes(LATIN));
  assert.equal(await page.evaluate(() => document.fonts.check('500 12.5px Inter', 'Inbox')), true);
  for (const font of await titleFonts(page)) {
    assert.equal(font.isCustomFont, true, `title drawn with ${font.familyName}`);
    assert.match(font.familyName, /^Inter/);
  }

  await apply(page, state({ title: 'Łódź Ćma' }));
  await page.waitForFunction(() => [...document.fonts].every((f) => f.status === 'loaded'));
  seen = await faces(page);
  assert.equal(seen.find((f) => f.latinExt).status, 'loaded');
  assert.ok(shared.server.requests.slice(before).includes(LATIN_EXT) || shared.server.requests.includes(LATIN_EXT));
  for (const font of await titleFonts(page)) {
    assert.equal(font.isCustomFont, true, `title drawn with ${font.familyName}`);
  }
  await context.close();
});

test('the title stays centred in the window and gives way first', async (t) => {
  const cases = [
    { width: 900, changes: {} },
    { width: 900, changes: { update: '2.0.0' } },
    { width: 1400, changes: { update: '2.0.0', updating: true } },
  ];
  for (const { width, changes } of cases) {
    await t.test(`${width} wide, ${JSON.stringify(changes)}`, async () => {
      const { page, context } = await openPage(shared.browser, shared.server.url, {
        viewport: { width, height: 38 },
        bridge: { answer: state({ title: 'Inbox', loading: false, ...changes }) },
      });
      await page.evaluate(() => document.fonts.ready);
      const box = await page.evaluate(() => {
        const r = (s) => document.querySelector(s).getBoundingClientRect();
        return { title: r('#title'), start: r('.start'), end: r('.end') };
      });
      assert.ok(Math.abs(box.title.left + box.title.width / 2 - width / 2) <= 1,
        `title centre ${box.title.left + box.title.width / 2}`);
      assert.notEqual(Math.round(box.start.width), Math.round(box.end.width));
      assert.equal(box.end.right, width);
      assert.equal(box.end.height, 38);
      await context.close();
    });
  }

  await t.test('a long title is cut with an ellipsis; the buttons stay whole', async () => {
    const width = 560;
    const { page, context } = await openPage(shared.browser, shared.server.url, {
      viewport: { width, height: 38 },
      bridge: { answer: state({ title: 'A very long page title '.repeat(8), update: '2.0.0' }) },
    });
    await page.evaluate(() => document.fonts.ready);
    const facts = await page.evaluate(() => {
      const title = document.getElementById('title');
      const style = getComputedStyle(title);
      return {
        cut: title.scrollWidth > title.clientWidth,
        ellipsis: style.textOverflow,
        wrap: style.whiteSpace,
        pillRight: document.getElementById('update').getBoundingClientRect().right,
        titleLeft: title.getBoundingClientRect().left,
        titleRight: title.getBoundingClientRect().right,
        endLeft: document.querySelector('.end').getBoundingClientRect().left,
        endRight: document.querySelector('.end').getBoundingClientRect().right,
        controls: [...document.querySelectorAll('.control')].map((b) => b.getBoundingClientRect().width),
      };
    });
    assert.equal(facts.cut, true);
    assert.equal(facts.ellipsis, 'ellipsis');
    assert.equal(facts.wrap, 'nowrap');
    assert.ok(facts.titleLeft >= facts.pillRight, 'title does not run under the pill');
    assert.ok(facts.titleRight <= facts.endLeft, 'title does not run under the window buttons');
    assert.equal(facts.endRight, width);
    assert.deepEqual(facts.controls, [46, 46, 46]);
    await screenshot(page, 'long-title');
    await context.close();
  });
});

test('hover and press looks; disabled history buttons have none', async (t) => {
  const { page, context } = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: state({ canGoBack: true, canGoForward: false, loading: false }) },
  });
  const hover = ['rgba(21, 22, 43, 0.07)', 'rgb(21, 22, 43)'];
  const press = ['rgba(21, 22, 43, 0.12)', 'rgb(21, 22, 43)'];
  const none = ['rgba(0, 0, 0, 0)', 'rgb(90, 93, 117)'];
  const cases = [
    ['.brand', hover, press],
    ['[data-action="back"]', hover, press],
    ['[data-action="forward"]', none, none],
    ['[data-action="minimize"]', hover, press],
    ['#maximize', hover, press],
    ['.close', ['rgb(196, 43, 28)', 'rgb(255, 255, 255)'], ['rgb(178, 42, 27)', 'rgb(255, 255, 255)']],
  ];
  const paint = (selector) => page.evaluate((sel) => {
    const style = getComputedStyle(document.querySelector(sel));
    return [style.backgroundColor, style.color];
  }, selector);
  for (const [selector, hovered, pressed] of cases) {
    await t.test(selector, async () => {
      const box = await page.locator(selector).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForTimeout(200);
      assert.deepEqual(await paint(selector), hovered);
      await page.mouse.down();
      await page.waitForTimeout(200);
      assert.deepEqual(await paint(selector), pressed);
      await page.mouse.up();
      await page.mouse.move(450, 0);
      await page.waitForTimeout(600);
    });
  }
  await context.close();
});

test('inactive fades the start group, the title and unhovered window buttons', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: state({ focused: false, loading: false }) },
  });
  await page.hover('.close');
  await page.waitForTimeout(300);
  const opacity = await page.evaluate(() => Object.fromEntries(
    ['.start', '#title', '[data-action="minimize"]', '#maximize', '.close']
      .map((s) => [s, getComputedStyle(document.querySelector(s)).opacity])));
  assert.deepEqual(opacity, {
    '.start': '0.5',
    '#title': '0.5',
    '[data-action="minimize"]': '0.5',
    '#maximize': '0.5',
    '.close': '1',
  });
  const close = await page.evaluate(() => {
    const s = getComputedStyle(document.querySelector('.close'));
    return [s.backgroundColor, s.color];
  });
  assert.deepEqual(close, ['rgb(196, 43, 28)', 'rgb(255, 255, 255)']);
  await context.close();
});

test('the progress line runs along the bottom edge while loading', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: state({ loading: true }) },
  });
  await page.waitForTimeout(300);
  const facts = () => page.evaluate(() => {
    const line = document.querySelector('.progress');
    const runner = getComputedStyle(line, '::after');
    return {
      rect: line.getBoundingClientRect().toJSON(),
      opacity: getComputedStyle(line).opacity,
      pointer: getComputedStyle(line).pointerEvents,
      animation: runner.animationName,
      playing: document.getAnimations().filter((a) => a.animationName === 'travel')
        .map((a) => a.playState),
    };
  });
  let seen = await facts();
  assert.deepEqual([seen.rect.bottom, seen.rect.height, seen.rect.width], [38, 2, 900]);
  assert.equal(seen.opacity, '1');
  assert.equal(seen.pointer, 'none');
  assert.equal(seen.animation, 'travel');
  assert.deepEqual(seen.playing, ['running']);

  await apply(page, state({ loading: false }));
  await page.waitForTimeout(400);
  seen = await facts();
  assert.equal(seen.opacity, '0');
  assert.deepEqual(seen.playing, ['paused']);
  await context.close();
});

test('reduced motion: a still, half-opaque full-width line and no turning icons', async (t) => {
  const busy = state({ loading: true, update: '2.0.0', updating: true });
  const motion = async (reducedMotion) => {
    const { page, context } = await openPage(shared.browser, shared.server.url, {
      reducedMotion, bridge: { answer: busy },
    });
    await page.click('.reload');
    const seen = await page.evaluate(() => {
      const line = document.querySelector('.progress');
      const runner = getComputedStyle(line, '::after');
      return {
        lineWidth: line.getBoundingClientRect().width,
        runnerLeft: runner.left,
        runnerWidth: runner.width,
        runnerOpacity: runner.opacity,
        animations: document.getAnimations().filter((a) => a instanceof CSSAnimation)
          .map((a) => a.animationName).sort(),
      };
    });
    await context.close();
    return seen;
  };

  await t.test('reduce', async () => {
    const seen = await motion('reduce');
    assert.equal(seen.runnerLeft, '0px');
    assert.equal(seen.runnerWidth, `${seen.lineWidth}px`);
    assert.equal(seen.runnerOpacity, '0.5');
    assert.deepEqual(seen.animations, []);
  });
  await t.test('no preference', async () => {
    const seen = await motion('no-preference');
    assert.equal(seen.runnerWidth, `${seen.lineWidth * 0.3}px`);
    assert.equal(seen.runnerOpacity, '1');
    assert.deepEqual(seen.animations, ['drop', 'travel', 'turn']);
  });
});

test('the logo in the bar is the same drawing as the application icon', async () => {
  const icon = await readFile(join(repo, 'icons', 'brisquel.svg'), 'utf8');
  const { page, context } = await openPage(shared.browser, shared.server.url);
  const same = await page.evaluate((text) => {
    const shape = (el) => ({
      tag: el.localName,
      attrs: [...el.attributes].map((a) => [a.name, a.value])
        .filter(([name]) => !['xmlns', 'width', 'height', 'aria-hidden', 'focusable'].includes(name))
        .sort(),
      children: [...el.children].map(shape),
    });
    const drawn = document.querySelector('.brand svg');
    const file = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
    return JSON.stringify(shape(drawn)) === JSON.stringify(shape(file));
  }, icon);
  assert.equal(same, true);
  const tile = await page.locator('.brand svg').boundingBox();
  assert.deepEqual([tile.width, tile.height], [20, 20]);
  await context.close();
});

// Pictures for a person to look at; each is checked to be the bar at 2x.
test('screenshots of the main looks', async (t) => {
  const looks = {
    light: { colorScheme: 'light', changes: { title: 'Inbox — brisquel', canGoBack: true } },
    dark: { colorScheme: 'dark', changes: { title: 'Inbox — brisquel', canGoBack: true } },
    'site-colour': {
      colorScheme: 'light',
      changes: { title: 'Settings', dark: true, background: '#1b2a3a', canGoForward: true },
    },
    maximized: { colorScheme: 'light', changes: { title: 'Inbox', maximized: true } },
    inactive: { colorScheme: 'dark', changes: { title: 'Inbox', focused: false, update: '2.0.0' } },
    loading: { colorScheme: 'light', changes: { title: 'Loading', loading: true } },
    'update-light': { colorScheme: 'light', changes: { title: 'Inbox', update: '1.3.0' } },
    'update-dark': { colorScheme: 'dark', changes: { title: 'Inbox', update: '1.3.0' } },
    'update-busy': { colorScheme: 'light', changes: { title: 'Inbox', update: '1.3.0', updating: true } },
    'update-failed': { colorScheme: 'light', changes: { title: 'Inbox', update: '1.3.0', updateFailed: true } },
    'update-failed-dark': { colorScheme: 'dark', changes: { title: 'Inbox', update: '1.3.0', updateFailed: true } },
  };
  for (const [name, { colorScheme, changes }] of Object.entries(looks)) {
    await t.test(name, async () => {
      const { page, context } = await openPage(shared.browser, shared.server.url, {
        scale: 2, colorScheme, reducedMotion: 'reduce',
        bridge: { answer: state({ loading: false, ...changes }) },
      });
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(300);
      await settle(page);
      await screenshot(page, name);
      const png = await readFile(join(artifacts, `${name}.png`));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1800, 76]);
      await context.close();
    });
  }
});
