// Runs the capture page in headless Chromium and writes each shot's pixels
// (RGB, top row first) to OUT/NAME.rgb; prints one line per shot:
// NAME SECONDS ORDER ROW, as the native capture labels its frames.
// usage: node capture.mjs URL OUT
import fs from 'node:fs';
import {launch, collectLog} from './browser.mjs';

const [url, out] = process.argv.slice(2);
fs.mkdirSync(out, {recursive: true});
const browser = await launch();
const log = [];
let status = 1;
try {
    const page = await browser.newPage();
    collectLog(page, log);
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForFunction(() => window.captureStatus !== null, {timeout: 540000, polling: 500});
    status = await page.evaluate(() => window.captureStatus);
    const count = await page.evaluate(() => window.shots.length);
    for (let i = 0; i < count; i++) {
        const shot = await page.evaluate((k) => window.shots[k], i);
        fs.writeFileSync(`${out}/${shot.name}.rgb`, Buffer.from(shot.rgb, 'base64'));
        const order = String(shot.order).padStart(2, '0'), row = String(shot.row).padStart(2, '0');
        console.log(`${shot.name} ${shot.seconds.toFixed(2)}s ${order}-${row} ${shot.width}x${shot.height}`);
    }
} finally {
    fs.writeFileSync(`${out}/console.log`, log.join('\n') + '\n');
    await browser.close();
}
process.exit(status);
