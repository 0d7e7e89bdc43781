// Opens the page in headless Chromium, presses its start button and saves
// screenshots at the given seconds after the start.
// usage: node look.mjs URL OUTDIR SECONDS...
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';

const [url, out, ...times] = process.argv.slice(2);
const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--window-size=1000,700'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: flags});
try {
    const page = await browser.newPage();
    const log = [];
    page.on('console', (m) => log.push(m.type() + ': ' + m.text()));
    page.on('pageerror', (e) => log.push('error: ' + e.message));
    await page.setViewport({width: 1000, height: 700});
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForFunction(() => window.Module && window.Module.calledRun !== undefined || document.readyState === 'complete');
    await new Promise((r) => setTimeout(r, 1000));
    await page.click('#start');
    const t0 = Date.now();
    fs.mkdirSync(out, {recursive: true});
    for (const t of times) {
        const wait = Number(t) * 1000 - (Date.now() - t0);
        if (wait > 0) await new Promise((r) => setTimeout(r, wait));
        await page.screenshot({path: `${out}/shot-${t}.png`});
        const fps = await page.evaluate(() => window.Module && window.Module.escapementAudio ? window.Module.escapementAudio.framesHeard() : -1);
        console.log(`t=${t} heard=${fps}`);
    }
    fs.writeFileSync(`${out}/console.log`, log.join('\n') + '\n');
} finally {
    await browser.close();
}
