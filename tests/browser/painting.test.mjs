// Painting the title bar from the state the client publishes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, openPage, state, apply, calls, englishLabels, settle,
} from './harness.mjs';

const shared = sharedBrowser();

// What the page shows, read in one go.
function look(page) {
  return page.evaluate(() => {
    const bar = document.getElementById('bar');
    const pill = document.getElementById('update');
    const rootStyle = getComputedStyle(document.documentElement);
    return {
      dark: document.documentElement.classList.contains('dark'),
      ground: rootStyle.getPropertyValue('--ground').trim(),
      bodyBackground: getComputedStyle(document.body).backgroundColor,
      ink: rootStyle.getPropertyValue('--ink').trim(),
      barClasses: [...bar.classList].sort(),
      title: document.getElementById('title').textContent,
      documentTitle: document.title,
      backDisabled: bar.querySelector('[data-action="back"]').disabled,
      forwardDisabled: bar.querySelector('[data-action="forward"]').disabled,
      pillHidden: pill.hidden,
      pillDisplay: getComputedStyle(pill).display,
      pillText: document.getElementById('update-label').textContent,
      pillTooltip: pill.title,
      pillClasses: [...pill.classList].sort(),
      labels: Object.fromEntries([...bar.querySelectorAll('button[data-label]')].map((b) => [
        b.dataset.action,
        { key: b.dataset.label, title: b.getAttribute('title'), aria: b.getAttribute('aria-label') },
      ])),
    };
  });
}

test('start-up asks for the state once and paints the answer', async () => {
  const answer = state({ title: 'Inbox', canGoBack: true, loading: false });
  const { page, context, errors } = await openPage(shared.browser, shared.server.url, { bridge: { answer } });
  assert.deepEqual(await calls(page), [{ command: 'title_bar_state', args: {} }]);
  const seen = await look(page);
  assert.equal(seen.title, 'Inbox');
  assert.equal(seen.documentTitle, 'Inbox');
  assert.equal(seen.backDisabled, false);
  assert.equal(seen.forwardDisabled, true);
  assert.deepEqual(seen.barClasses, ['bar']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('without a usable start-up answer the static markup stays', async (t) => {
  const cases = [
    { name: 'null answer', bridge: { answer: null } },
    { name: 'text answer', bridge: { answer: 'state' } },
    { name: 'array answer', bridge: { answer: [1, 2] } },
    { name: 'rejected call', bridge: { reject: ['title_bar_state'] } },
    { name: 'call throws', bridge: { throws: ['title_bar_state'] } },
    { name: 'no bridge at all', bridge: { noBridge: true } },
  ];
  for (const { name, bridge } of cases) {
    await t.test(name, async () => {
      const { page, context, errors } = await openPage(shared.browser, shared.server.url, { bridge });
      const seen = await look(page);
      assert.equal(seen.title, 'brisquel');
      assert.equal(seen.documentTitle, 'brisquel');
      assert.equal(seen.pillHidden, true);
      assert.equal(seen.pillDisplay, 'none');
      assert.equal(seen.backDisabled, false);
      assert.equal(seen.forwardDisabled, false);
      assert.deepEqual(seen.barClasses, ['bar']);
      for (const { title, aria } of Object.values(seen.labels)) {
        assert.equal(title, null);
        assert.equal(aria, null);
      }
      // A later publication still takes effect.
      await apply(page, state({ title: 'Later' }));
      assert.equal((await look(page)).title, 'Later');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

test('a start-up answer arriving after a publication does not roll the bar back', async () => {
  // The stand-in holds the answer back until the test releases it.
  const fresh = await shared.browser.newContext({ viewport: { width: 900, height: 38 } });
  await fresh.addInitScript(() => {
    window.__brisquel = {
      invoke: () => new Promise((done) => {
        window.__answer = done;
      }),
    };
  });
  const late = await fresh.newPage();
  await late.goto(shared.server.url);
  await late.waitForFunction(() => typeof window.__answer === 'function');
  await apply(late, state({ title: 'New' }));
  await late.evaluate((s) => window.__answer(s), state({ title: 'Old' }));
  await late.waitForTimeout(20);
  assert.equal(await late.textContent('#title'), 'New');
  await fresh.close();
});

test('the colour scheme follows dark, and the desktop only while dark is null', async (t) => {
  const cases = [
    { dark: true, desktop: 'light', expect: true },
    { dark: true, desktop: 'dark', expect: true },
    { dark: false, desktop: 'dark', expect: false },
    { dark: false, desktop: 'light', expect: false },
    { dark: null, desktop: 'dark', expect: true },
    { dark: null, desktop: 'light', expect: false },
  ];
  const { page, context } = await openPage(shared.browser, shared.server.url);
  for (const { dark, desktop, expect } of cases) {
    await t.test(`dark ${dark} on a ${desktop} desktop`, async () => {
      await page.emulateMedia({ colorScheme: desktop });
      await apply(page, state({ dark }));
      const seen = await look(page);
      assert.equal(seen.dark, expect);
      assert.equal(seen.ground, expect ? '#0c0d18' : '#f1f2f7');
      assert.equal(seen.ink, expect ? '#ecedf6' : '#15162b');
      assert.equal(seen.bodyBackground, expect ? 'rgb(12, 13, 24)' : 'rgb(241, 242, 247)');
    });
  }
  await context.close();
});

test('a desktop scheme switch repaints live while dark is null, and not otherwise', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, { bridge: { answer: state() } });
  const darkClass = (expected) => page.waitForFunction(
    (want) => document.documentElement.classList.contains('dark') === want, expected);
  assert.equal((await look(page)).dark, false);
  await page.emulateMedia({ colorScheme: 'dark' });
  await darkClass(true);
  await page.emulateMedia({ colorScheme: 'light' });
  await darkClass(false);

  await apply(page, state({ dark: false }));
  await page.emulateMedia({ colorScheme: 'dark' });
  await settle(page);
  assert.equal((await look(page)).dark, false);
  await apply(page, state({ dark: true }));
  await page.emulateMedia({ colorScheme: 'light' });
  await settle(page);
  assert.equal((await look(page)).dark, true);
  await context.close();
});

test('no scheme switch paints anything before a state arrived', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, { bridge: { answer: null } });
  await page.emulateMedia({ colorScheme: 'dark' });
  await settle(page);
  const seen = await look(page);
  assert.equal(seen.dark, false);
  assert.equal(seen.title, 'brisquel');
  await context.close();
});

test('the site colour replaces the ground until it is dropped', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url);
  await apply(page, state({ dark: true, background: 'rgb(18, 52, 86)' }));
  let seen = await look(page);
  assert.equal(seen.ground, 'rgb(18, 52, 86)');
  assert.equal(seen.bodyBackground, 'rgb(18, 52, 86)');
  await apply(page, state({ dark: false, background: '#fafafa' }));
  seen = await look(page);
  assert.equal(seen.bodyBackground, 'rgb(250, 250, 250)');
  // The site's colour also wins over the dark set; dropping it restores the set's own.
  for (const background of [null, '']) {
    await apply(page, state({ dark: true, background: '#fafafa' }));
    await apply(page, state({ dark: true, background }));
    seen = await look(page);
    assert.equal(seen.ground, '#0c0d18');
    assert.equal(seen.bodyBackground, 'rgb(12, 13, 24)');
  }
  await context.close();
});

test('window flags become bar classes; updating also shows the progress line', async (t) => {
  const cases = [
    { changes: { loading: false }, classes: ['bar'] },
    { changes: { loading: true }, classes: ['bar', 'loading'] },
    { changes: { loading: false, update: '2.0.0', updating: true }, classes: ['bar', 'loading'] },
    { changes: { loading: false, maximized: true }, classes: ['bar', 'maximized'] },
    { changes: { loading: false, focused: false }, classes: ['bar', 'inactive'] },
    {
      changes: { loading: true, maximized: true, focused: false },
      classes: ['bar', 'inactive', 'loading', 'maximized'],
    },
  ];
  const { page, context } = await openPage(shared.browser, shared.server.url);
  for (const { changes, classes } of cases) {
    await t.test(JSON.stringify(changes), async () => {
      await apply(page, state(changes));
      assert.deepEqual((await look(page)).barClasses, classes);
    });
  }
  await context.close();
});

test('maximized swaps the icon and relabels the button as restore', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url);
  const icons = () => page.evaluate(() => ({
    maximize: getComputedStyle(document.querySelector('.maximize-icon')).display,
    restore: getComputedStyle(document.querySelector('.restore-icon')).display,
  }));
  assert.deepEqual(await icons(), { maximize: 'block', restore: 'none' });
  assert.deepEqual((await look(page)).labels['toggle-maximize'],
    { key: 'maximize', title: 'Maximize', aria: 'Maximize' });

  await apply(page, state({ maximized: true }));
  assert.deepEqual(await icons(), { maximize: 'none', restore: 'block' });
  assert.deepEqual((await look(page)).labels['toggle-maximize'],
    { key: 'restore', title: 'Restore', aria: 'Restore' });

  await apply(page, state({ maximized: false }));
  assert.deepEqual((await look(page)).labels['toggle-maximize'],
    { key: 'maximize', title: 'Maximize', aria: 'Maximize' });
  await context.close();
});

test('every labelled button takes its tooltip and accessible name from labels', async () => {
  const german = {
    home: 'Startseite', back: 'Zurück', forward: 'Vorwärts', reload: 'Neu laden',
    minimize: 'Minimieren', maximize: 'Maximieren', restore: 'Wiederherstellen',
    close: 'Schließen', update: 'Auf {version} aktualisieren',
    updating: 'Update wird geladen …', updateFailed: 'Update fehlgeschlagen',
  };
  const { page, context } = await openPage(shared.browser, shared.server.url, {
    bridge: { answer: state({ labels: german }) },
  });
  const seen = await look(page);
  assert.deepEqual(seen.labels, {
    home: { key: 'home', title: 'Startseite', aria: 'Startseite' },
    back: { key: 'back', title: 'Zurück', aria: 'Zurück' },
    forward: { key: 'forward', title: 'Vorwärts', aria: 'Vorwärts' },
    reload: { key: 'reload', title: 'Neu laden', aria: 'Neu laden' },
    minimize: { key: 'minimize', title: 'Minimieren', aria: 'Minimieren' },
    'toggle-maximize': { key: 'maximize', title: 'Maximieren', aria: 'Maximieren' },
    close: { key: 'close', title: 'Schließen', aria: 'Schließen' },
  });
  // The accessibility tree sees the same names.
  const snapshot = await page.locator('#bar').ariaSnapshot();
  for (const name of ['Startseite', 'Zurück', 'Vorwärts', 'Neu laden', 'Minimieren', 'Schließen']) {
    assert.match(snapshot, new RegExp(`button "${name}"`));
  }
  await context.close();
});

test('title text and document title follow the state', async (t) => {
  const { page, context } = await openPage(shared.browser, shared.server.url);
  for (const title of ['Inbox (3) — brisquel', '<b>not markup</b>', 'Żółć ☕']) {
    await t.test(title, async () => {
      await apply(page, state({ title }));
      const seen = await look(page);
      assert.equal(seen.title, title);
      assert.equal(seen.documentTitle, title);
      assert.equal(await page.locator('#title b').count(), 0);
    });
  }
  await context.close();
});

test('history buttons are enabled exactly when the state allows', async (t) => {
  const { page, context } = await openPage(shared.browser, shared.server.url);
  for (const canGoBack of [false, true]) {
    for (const canGoForward of [false, true]) {
      await t.test(`back ${canGoBack}, forward ${canGoForward}`, async () => {
        await apply(page, state({ canGoBack, canGoForward }));
        const seen = await look(page);
        assert.equal(seen.backDisabled, !canGoBack);
        assert.equal(seen.forwardDisabled, !canGoForward);
      });
    }
  }
  await page.waitForTimeout(200);
  const opacity = await page.evaluate(() =>
    getComputedStyle(document.querySelector('[data-action="forward"]')).opacity);
  assert.equal(opacity, '1');
  await apply(page, state({ canGoForward: false }));
  await page.waitForTimeout(200);
  const dimmed = await page.evaluate(() =>
    getComputedStyle(document.querySelector('[data-action="forward"]')).opacity);
  assert.equal(dimmed, '0.35');
  await context.close();
});

test('the update pill text, tooltip and looks', async (t) => {
  const cases = [
    {
      name: 'offer fills the first placeholder',
      changes: { update: '2.0.0' },
      text: 'Update to 2.0.0',
      classes: ['update'],
    },
    {
      name: 'a label without the placeholder is shown unchanged',
      changes: { update: '2.0.0', labels: { ...englishLabels, update: 'New version ready' } },
      text: 'New version ready',
      classes: ['update'],
    },
    {
      name: 'only the first placeholder is replaced',
      changes: { update: '2.0.0', labels: { ...englishLabels, update: '{version} ({version})' } },
      text: '2.0.0 ({version})',
      classes: ['update'],
    },
    {
      name: 'replacement patterns in the version stay literal',
      changes: { update: "3.0.0-$&$'$1" },
      text: "Update to 3.0.0-$&$'$1",
      classes: ['update'],
    },
    {
      name: 'updating shows the updating label and the busy look',
      changes: { update: '2.0.0', updating: true },
      text: 'Downloading the update …',
      classes: ['busy', 'update'],
    },
    {
      name: 'failed shows the failure',
      changes: { update: '2.0.0', updateFailed: true },
      text: 'Update failed',
      classes: ['failed', 'update'],
    },
    {
      name: 'failed wins over updating for the text, and both looks show',
      changes: { update: '2.0.0', updating: true, updateFailed: true },
      text: 'Update failed',
      classes: ['busy', 'failed', 'update'],
    },
  ];
  const { page, context } = await openPage(shared.browser, shared.server.url);
  for (const { name, changes, text, classes } of cases) {
    await t.test(name, async () => {
      await apply(page, state(changes));
      const seen = await look(page);
      assert.equal(seen.pillHidden, false);
      assert.equal(seen.pillDisplay, 'flex');
      assert.equal(seen.pillText, text);
      assert.equal(seen.pillTooltip, text);
      assert.deepEqual(seen.pillClasses, classes);
    });
  }

  await t.test('the failed look uses the warning colours', async () => {
    await page.emulateMedia({ colorScheme: 'light' });
    await apply(page, state({ dark: false, update: '2.0.0', updateFailed: true }));
    await page.waitForTimeout(200);
    const colours = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('update'));
      return [s.backgroundColor, s.color];
    });
    assert.deepEqual(colours, ['rgba(238, 67, 128, 0.12)', 'rgb(196, 43, 95)']);
  });

  await t.test('no offer hides the pill and leaves its text and looks as they were', async () => {
    await apply(page, state({ update: '2.0.0', updating: true }));
    await apply(page, state({ update: null }));
    const seen = await look(page);
    assert.equal(seen.pillHidden, true);
    assert.equal(seen.pillDisplay, 'none');
    assert.equal(seen.pillText, 'Downloading the update …');
    assert.deepEqual(seen.pillClasses, ['busy', 'update']);
  });
  await context.close();
});

test('titleBar is a frozen global with a working apply', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url);
  const facts = await page.evaluate(() => {
    const original = window.titleBar;
    const replaceApply = (() => {
      try {
        'use strict';
        window.titleBar.apply = () => {};
      } catch {
        /* refused in strict mode */
      }
      return window.titleBar.apply === original.apply;
    })();
    window.titleBar = { apply() {} };
    delete window.titleBar;
    return {
      frozen: Object.isFrozen(original),
      keys: Object.keys(original),
      applyKept: replaceApply,
      globalKept: window.titleBar === original,
    };
  });
  assert.deepEqual(facts, { frozen: true, keys: ['apply'], applyKept: true, globalKept: true });
  await apply(page, state({ title: 'Applied' }));
  assert.equal(await page.textContent('#title'), 'Applied');
  await context.close();
});

test('the published script form reaches the page', async () => {
  const { page, context } = await openPage(shared.browser, shared.server.url, { bridge: { answer: null } });
  const json = JSON.stringify(state({ title: 'Published', update: '9.9.9', loading: false }));
  await page.evaluate(`window.titleBar && window.titleBar.apply(${json})`);
  assert.equal(await page.textContent('#title'), 'Published');
  assert.equal(await page.textContent('#update-label'), 'Update to 9.9.9');
  await context.close();
});
