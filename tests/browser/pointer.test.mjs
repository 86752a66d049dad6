// Pointer and keyboard rules: what each press and click sends to the client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, openPage, state, apply, actions } from './harness.mjs';

const shared = sharedBrowser();

const everything = state({
  title: 'Inbox',
  loading: false,
  update: '2.0.0',
  canGoBack: true,
  canGoForward: true,
});

async function open(options = {}) {
  const opened = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: everything, ...options.bridge },
  });
  return opened;
}

// A point on the bar outside every button: the gap between the start group's
// last button and the title.
async function emptySpot(page) {
  return page.evaluate(() => {
    const pill = document.getElementById('update').getBoundingClientRect();
    const title = document.getElementById('title').getBoundingClientRect();
    const x = (pill.right + title.left) / 2;
    const y = title.top + title.height / 2;
    if (title.left - pill.right < 20) throw new Error('no empty room on the bar');
    if (document.elementFromPoint(x, y).closest('button')) throw new Error('not empty');
    return { x, y };
  });
}

async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function press(page, { x, y }, button = 'left') {
  await page.mouse.move(x, y);
  await page.mouse.down({ button });
  await page.mouse.up({ button });
}

test('a primary press on the empty bar or on the title sends drag', async (t) => {
  const { page, context } = await open();
  const spots = {
    'empty bar': await emptySpot(page),
    'title text': await centre(page, '#title'),
    'progress strip at the bottom edge': { x: 450, y: 37 },
  };
  for (const [name, spot] of Object.entries(spots)) {
    await t.test(name, async () => {
      await page.evaluate(() => { window.__calls.length = 0; });
      await press(page, spot);
      // A pause long enough that the next press is not a double click.
      await page.waitForTimeout(600);
      assert.deepEqual(await actions(page), ['drag']);
    });
  }
  await context.close();
});

test('a double click on the empty bar sends drag, then toggle-maximize', async (t) => {
  const { page, context } = await open();
  for (const [name, spot] of [['empty bar', await emptySpot(page)], ['title', await centre(page, '#title')]]) {
    await t.test(name, async () => {
      await page.evaluate(() => { window.__calls.length = 0; });
      await page.mouse.dblclick(spot.x, spot.y);
      assert.deepEqual(await actions(page), ['drag', 'toggle-maximize']);
      await page.waitForTimeout(600);
    });
  }
  await context.close();
});

test('other mouse buttons on the bar send nothing', async () => {
  const { page, context } = await open();
  const spot = await emptySpot(page);
  await press(page, spot, 'right');
  await press(page, spot, 'middle');
  await press(page, await centre(page, '#title'), 'right');
  assert.deepEqual(await actions(page), []);
  await context.close();
});

test('each button sends its action word and keeps the keyboard focus where it was', async (t) => {
  const { page, context, errors } = await open();
  // Stands in for the site's view holding the focus.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.id = 'site';
    document.body.append(input);
    window.__pressPrevented = [];
    window.addEventListener('mousedown', (e) => window.__pressPrevented.push(e.defaultPrevented));
  });
  const buttons = [
    ['.brand', 'home'],
    ['[data-action="back"]', 'back'],
    ['[data-action="forward"]', 'forward'],
    ['.reload', 'reload'],
    ['#update', 'update'],
    ['[data-action="minimize"]', 'minimize'],
    ['#maximize', 'toggle-maximize'],
    ['.close', 'close'],
  ];
  for (const [selector, word] of buttons) {
    await t.test(word, async () => {
      await page.evaluate(() => {
        // Without preventScroll the page would scroll the bar away to show it.
        document.getElementById('site').focus({ preventScroll: true });
        window.__calls.length = 0;
        window.__pressPrevented.length = 0;
      });
      await press(page, await centre(page, selector));
      await page.waitForTimeout(600);
      assert.deepEqual(await actions(page), [word]);
      assert.deepEqual(await page.evaluate(() => window.__pressPrevented), [true]);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'site');
    });
  }
  await t.test('a right press on a button is prevented too and sends nothing', async () => {
    await page.evaluate(() => {
      window.__calls.length = 0;
      window.__pressPrevented.length = 0;
    });
    await press(page, await centre(page, '.close'), 'right');
    assert.deepEqual(await actions(page), []);
    assert.deepEqual(await page.evaluate(() => window.__pressPrevented), [true]);
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the maximize button sends toggle-maximize while showing restore', async () => {
  const { page, context } = await open({ bridge: { answer: state({ maximized: true }) } });
  await page.click('#maximize');
  assert.deepEqual(await actions(page), ['toggle-maximize']);
  await context.close();
});

test('disabled history buttons send nothing and do not start a drag', async () => {
  const { page, context } = await open();
  await apply(page, state({ canGoBack: false, canGoForward: false }));
  await press(page, await centre(page, '[data-action="back"]'));
  await page.waitForTimeout(600);
  await press(page, await centre(page, '[data-action="forward"]'));
  assert.deepEqual(await actions(page), []);
  await context.close();
});

test('a keyboard press on a focused button sends its word', async () => {
  const { page, context } = await open();
  await page.focus('.reload');
  await page.keyboard.press('Enter');
  assert.deepEqual(await actions(page), ['reload']);
  await context.close();
});

test('every reload click turns the icon anew', async () => {
  const { page, context } = await open();
  const running = () => page.evaluate(() =>
    document.querySelector('.reload svg').getAnimations().map((a) => a.playState));
  assert.deepEqual(await running(), []);
  await page.click('.reload');
  assert.equal(await page.evaluate(() => document.querySelector('.reload').classList.contains('turn')), true);
  assert.deepEqual(await running(), ['running']);
  // The turn takes 480 ms; after it, a second click must start it again.
  await page.waitForTimeout(700);
  assert.deepEqual(await running(), []);
  await page.click('.reload');
  assert.deepEqual(await running(), ['running']);
  // A click during a turn restarts it from the beginning.
  await page.waitForTimeout(300);
  await page.click('.reload');
  const time = await page.evaluate(() =>
    document.querySelector('.reload svg').getAnimations()[0].currentTime);
  assert.ok(time < 200, `turn restarted, at ${time} ms`);
  assert.deepEqual(await actions(page), ['reload', 'reload', 'reload']);
  await context.close();
});

test('the context menu and control-wheel zoom are cancelled, plain scrolling is not', async () => {
  const { page, context } = await open();
  await page.evaluate(() => {
    window.__seen = [];
    for (const type of ['contextmenu', 'wheel']) {
      window.addEventListener(type, (e) => window.__seen.push([type, e.ctrlKey, e.defaultPrevented]));
    }
  });
  const spot = await emptySpot(page);
  await page.mouse.move(spot.x, spot.y);
  await page.mouse.click(spot.x, spot.y, { button: 'right' });
  await page.mouse.click(...Object.values(await centre(page, '.brand')), { button: 'right' });
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -120);
  await page.keyboard.up('Control');
  await page.mouse.wheel(0, 120);
  await page.waitForTimeout(100);
  const seen = await page.evaluate(() => window.__seen);
  assert.deepEqual(seen, [
    ['contextmenu', false, true],
    ['contextmenu', false, true],
    ['wheel', true, true],
    ['wheel', false, false],
  ]);
  await context.close();
});

test('refused or failing title_bar calls are swallowed', async (t) => {
  for (const bridge of [{ reject: ['title_bar'] }, { throws: ['title_bar'] }]) {
    await t.test(JSON.stringify(bridge), async () => {
      const { page, context, errors } = await open({ bridge });
      await page.click('.brand');
      await press(page, await emptySpot(page));
      await page.waitForTimeout(100);
      assert.deepEqual(await actions(page), ['home', 'drag']);
      assert.deepEqual(errors, []);
      assert.equal(await page.textContent('#title'), 'Inbox');
      await context.close();
    });
  }
});
