// The intro's page as a person opens it, in headless Chromium: the start
// button pressed, the show watched for SECONDS seconds with screenshots on
// the way, and the worklet's hash of the first FRAMES frames it played.
// Prints one line per screenshot with the frames heard by then,
// "hash HEX underruns N", and what the keys did (full screen, Escape, which
// keys the page keeps from the browser) and "program FILE", the
// WebAssembly file the page fetched; exits 1 when the page failed. With
// --plain the page is made to see a browser without WebAssembly's SIMD.
// usage: node page.mjs [--plain] URL OUT FRAMES SHOT-SECONDS...
import fs from 'node:fs';
import {launch, collectLog} from './browser.mjs';

const args = process.argv.slice(2);
const plain = args[0] === '--plain';
const [url, out, frames, ...shots] = plain ? args.slice(1) : args;
fs.mkdirSync(out, {recursive: true});
const browser = await launch();
const log = [];
let failed = false;
try {
    const page = await browser.newPage();
    collectLog(page, log);
    await page.setViewport({width: 1000, height: 700});
    const programs = [];
    page.on('request', (request) => {
        const path = new URL(request.url()).pathname;
        if (path.endsWith('.wasm')) programs.push(path.slice(path.lastIndexOf('/') + 1));
    });
    // Without SIMD the feature test's module does not validate.
    if (plain) await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
    // The sound check lives here, not in the shipped worklet: its module goes
    // into the page's worklet first, and every player node asks it for FRAMES.
    const check = fs.readFileSync(new URL('./soundcheck-worklet.js', import.meta.url), 'utf8');
    await page.evaluateOnNewDocument((source, checkFrames) => {
        const addModule = AudioWorklet.prototype.addModule;
        AudioWorklet.prototype.addModule = async function (moduleUrl, options) {
            const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
            await addModule.call(this, url);
            return addModule.call(this, moduleUrl, options);
        };
        const Node = window.AudioWorkletNode;
        window.AudioWorkletNode = class extends Node {
            constructor(context, name, options = {}) {
                super(context, name, {...options, processorOptions: {...options.processorOptions, checkFrames}});
                this.port.addEventListener('message', (event) => {
                    if (event.data.checked) window.soundCheck = event.data;
                });
            }
        };
    }, check, Number(frames));
    await page.goto(url, {waitUntil: 'load'});
    // The button is enabled once the program is ready.
    await page.waitForFunction(() => !document.getElementById('start').disabled, {timeout: 60000});
    console.log(`program ${programs.join(' ')}`);
    await page.click('#start');
    const started = Date.now();
    for (const t of shots) {
        const wait = Number(t) * 1000 - (Date.now() - started);
        if (wait > 0) await new Promise((r) => setTimeout(r, wait));
        const path = `${out}/page-${t}.png`;
        await page.screenshot({path});
        const heard = await page.evaluate(() => window.Module.escapementAudio.framesHeard());
        console.log(`shot ${t} ${path} heard ${heard}`);
    }
    await page.waitForFunction(() => window.soundCheck, {timeout: 120000, polling: 200});
    const sound = await page.evaluate(() => window.soundCheck);
    console.log(`hash ${sound.hash.toString(16).padStart(8, '0')} underruns ${sound.underruns}`);

    // The keys: a click on the picture goes full screen, Escape there only
    // leaves it (the show goes on); F1 to F3 and Return are the intro's alone,
    // other keys keep the browser's meaning; Escape out of full screen ends
    // the show as on the desktop.
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));
    const heardNow = () => page.evaluate(() => window.Module.escapementAudio.framesHeard());
    const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
    const ended = () => page.evaluate(() => document.getElementById('notice').textContent !== '');
    // Whether `test` holds within five seconds (a slow machine takes its time).
    const becomes = async (test) => {
        for (let i = 0; i < 50 && !(await test()); i++) await pause(100);
        return test();
    };
    await page.evaluate(() => {
        window.keysPrevented = {};
        window.addEventListener('keydown', (e) => { window.keysPrevented[e.key] = e.defaultPrevented; });
    });
    await page.click('#canvas');
    console.log(`fullscreen click ${await becomes(fullScreen)}`);
    await page.keyboard.press('Escape');
    const left = await becomes(async () => !(await fullScreen()));
    await pause(1000); // the show has had its frames to end by now if it were to
    const before = await heardNow();
    await pause(1000);
    console.log(`fullscreen escape ${!left} ended ${await ended()} heard ${(await heardNow()) - before}`);
    for (const key of ['F1', 'F3']) await page.keyboard.press(key);
    await pause(500);
    await page.screenshot({path: `${out}/page-f3.png`});
    await page.keyboard.press('F3');
    await page.keyboard.press('KeyA');
    const prevented = await page.evaluate(() => window.keysPrevented);
    console.log(`prevented F1 ${prevented.F1} F3 ${prevented.F3} A ${prevented.a}`);
    await page.keyboard.press('Escape');
    console.log(`escape ended ${await becomes(ended)}`);
} catch (error) {
    console.error(String(error));
    failed = true;
} finally {
    fs.writeFileSync(`${out}/console.log`, log.join('\n') + '\n');
    await browser.close();
}
process.exit(failed ? 1 : 0);
