// The intro's page as a person opens it, in headless Chromium: the start
// button pressed, the show watched for SECONDS seconds with screenshots on
// the way, and the worklet's hash of the first FRAMES frames it played.
// Prints one line per screenshot with the frames heard by then, and
// "hash HEX underruns N"; exits 1 when the page failed.
// usage: node page.mjs URL OUT FRAMES SHOT-SECONDS...
import fs from 'node:fs';
import {launch, collectLog} from './browser.mjs';

const [url, out, frames, ...shots] = process.argv.slice(2);
fs.mkdirSync(out, {recursive: true});
const browser = await launch();
const log = [];
let failed = false;
try {
    const page = await browser.newPage();
    collectLog(page, log);
    await page.setViewport({width: 1000, height: 700});
    await page.goto(`${url}?soundcheck=${frames}`, {waitUntil: 'load'});
    await page.waitForFunction(() => window.Module && window.Module.calledRun, {timeout: 60000});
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
    const check = await page.evaluate(() => window.soundCheck);
    console.log(`hash ${check.hash.toString(16).padStart(8, '0')} underruns ${check.underruns}`);
} catch (error) {
    console.error(String(error));
    failed = true;
} finally {
    fs.writeFileSync(`${out}/console.log`, log.join('\n') + '\n');
    await browser.close();
}
process.exit(failed ? 1 : 0);
