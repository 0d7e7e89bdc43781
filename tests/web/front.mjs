// The page before its start button is pressed, in headless Chromium, once
// for each NAME=URL given: served whole (its program held back at first, to
// see the button before the runtime is ready), opened from the disk, and
// served with a file missing or damaged; a case named nowebgl is opened in
// a browser without WebGL and its button pressed; a case whose name starts
// with "plain" is opened with the browser's WebAssembly SIMD hidden from the
// page. For each it writes a screenshot
// OUT/front-NAME.png and the status line's text OUT/NAME.status, and prints
//   NAME early-disabled B disabled B label "TEXT" icon WIDTH notice B
// (the button's state before the program came, and once the page settled;
// the favicon's width; whether the page says what the show is and that it
// flashes). Exits 1 when a page could not be looked at.
// usage: node front.mjs OUT NAME=URL...
import fs from 'node:fs';
import {launch, collectLog} from './browser.mjs';

const [out, ...cases] = process.argv.slice(2);
fs.mkdirSync(out, {recursive: true});
const browser = await launch();
let withoutWebGL = null;
const log = [];
let failed = false;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
try {
    for (const item of cases) {
        const [name, url] = [item.slice(0, item.indexOf('=')), item.slice(item.indexOf('=') + 1)];
        log.push(`-- ${name} ${url}`);
        const noWebGL = name === 'nowebgl';
        if (noWebGL && !withoutWebGL) withoutWebGL = await launch(['--disable-webgl', '--disable-3d-apis']);
        const page = await (noWebGL ? withoutWebGL : browser).newPage();
        collectLog(page, log);
        await page.setViewport({width: 1000, height: 700});
        if (name.startsWith('plain')) await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
        // Over HTTP the program's request waits until the button was looked at.
        let release = () => {};
        const held = new Promise((r) => { release = r; });
        if (url.startsWith('http')) {
            await page.setRequestInterception(true);
            page.on('request', async (request) => {
                if (new URL(request.url()).pathname.endsWith('.wasm')) await held;
                request.continue();
            });
        } else {
            release();
        }
        await page.goto(url, {waitUntil: 'load'});
        const early = await page.$eval('#start', (b) => b.disabled);
        release();
        // Settled: the runtime ready, or a failure said.
        await page.waitForFunction(() => !document.getElementById('start').disabled || window.escapementFailure,
            {timeout: 60000, polling: 100});
        if (noWebGL && !(await page.evaluate(() => window.escapementFailure))) {
            await page.click('#start');
            await page.waitForFunction(() => window.escapementFailure, {timeout: 60000, polling: 100});
        }
        await pause(500);
        const state = await page.evaluate(async () => {
            const start = document.getElementById('start');
            const text = document.getElementById('front').textContent.replace(/\s+/g, ' ');
            let icon = 0;
            const link = document.querySelector('link[rel~="icon"]');
            if (link) {
                const image = new Image();
                image.src = link.href;
                try {
                    await image.decode();
                    icon = image.naturalWidth;
                } catch (error) {
                    icon = -1;
                }
            }
            return {
                disabled: start.disabled, label: start.textContent.trim(),
                status: document.getElementById('status').textContent,
                notice: /real-time audiovisual intro/.test(text) && /Contains flashing lights/.test(text) &&
                    /colour bars and a white flash/.test(text),
                icon,
            };
        });
        await page.screenshot({path: `${out}/front-${name}.png`});
        fs.writeFileSync(`${out}/${name}.status`, state.status + '\n');
        console.log(`${name} early-disabled ${early} disabled ${state.disabled} label "${state.label}" icon ${state.icon} notice ${state.notice}`);
        await page.close();
    }
} catch (error) {
    console.error(String(error));
    failed = true;
} finally {
    fs.writeFileSync(`${out}/console.log`, log.join('\n') + '\n');
    await browser.close();
    if (withoutWebGL) await withoutWebGL.close();
}
process.exit(failed ? 1 : 0);
