// Text recognition through the page's OCR service in the desktop app: pictures the page draws
// itself are read by the core's engine in the three languages, in request order.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Driver, makeAppHome } from './webdriver.mjs';

describe('text recognition in the desktop app', () => {
  let home;
  let driver;
  let session;

  before(async () => {
    home = makeAppHome();
    driver = await Driver.start(home.env);
    session = await driver.newSession();
    await session.handleOf('index.html');
    await session.waitFor(() => document.querySelector('.app-frame') !== null && window.noxOcr !== undefined);
  });

  after(async () => {
    await session?.end();
    driver?.stop();
    home?.remove();
  });

  // Draws each word on its own canvas and asks the page's service to read them all at once;
  // answers are listed in the order they arrived, with the progress each call reported.
  const readInPage = (words, { ground = '#fff', ink = '#000' } = {}) =>
    session.run(async (texts, ground, ink) => {
      const draw = (text) => {
        const canvas = document.createElement('canvas');
        canvas.width = 40 + 56 * [...text].length;
        canvas.height = 104;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = ground;
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.fillStyle = ink;
        ctx.font = "48px 'DejaVu Sans', 'WenQuanYi Micro Hei'";
        ctx.textBaseline = 'middle';
        ctx.fillText(text, 20, 52);
        return canvas;
      };
      const arrived = [];
      const progress = texts.map(() => []);
      await Promise.all(
        texts.map((text, i) =>
          window.noxOcr
            .recognizeText(draw(text), { onProgress: (p) => progress[i].push(p) })
            .then((read) => arrived.push({ i, read: read.replace(/\s+/g, text.includes(' ') ? ' ' : '') }))),
      );
      return { arrived, progress };
    }, words, ground, ink);

  test('reads an English, a Russian and a Chinese word, in the order they were asked', async () => {
    const words = ['Customs', 'Таможня', '地图', 'Found in raid'];
    const { arrived, progress } = await readInPage(words);
    assert.deepEqual(arrived, words.map((read, i) => ({ i, read })));
    assert.deepEqual(progress, words.map(() => [5, 35, 100]));
  });

  // A canvas picture carries an alpha channel; a dark one must still be read.
  test('reads light text on the dark ground of game screens', async () => {
    const words = ['Reserve', 'Развязка', '地图'];
    const { arrived } = await readInPage(words, { ground: '#15171a', ink: '#e6e2d8' });
    assert.deepEqual(arrived, words.map((read, i) => ({ i, read })));
  });

  test('an aborted recognition fails with the abort text and the next one still runs', async () => {
    const outcome = await session.run(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 200;
      canvas.height = 60;
      const controller = new AbortController();
      const aborted = window.noxOcr.recognizeText(canvas, { signal: controller.signal }).then(
        () => 'finished',
        (error) => `${error.name}: ${error.message}`,
      );
      controller.abort();
      const broken = await window.noxOcr.recognizeText('data:image/png;base64,AAAA').catch((error) => String(error));
      return { aborted: await aborted, broken };
    });
    assert.deepEqual(outcome, { aborted: 'AbortError: OCR отменён', broken: 'image cannot be decoded' });
  });
});
