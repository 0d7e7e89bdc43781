// The intro's page as a viewer meets it, for the live sync test: Chromium
// with a window of its own on the X server of $DISPLAY (kiosk, the page
// filling the screen, so its 800 x 500 canvas sits in the middle), its
// sound through the sound server of the environment, the start button
// clicked, then SECONDS of the show.
// usage: node live_sync_page.mjs URL SECONDS
import puppeteer from 'puppeteer-core';

const [url, seconds] = process.argv.slice(2);
const args = ['--kiosk', '--window-position=0,0', '--window-size=1024,640', '--no-first-run', '--no-default-browser-check',
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false,
    defaultViewport: null, args});
try {
    const page = (await browser.pages())[0] || await browser.newPage();
    page.on('pageerror', (e) => console.error('page error: ' + e.message));
    await page.goto(url);
    await page.waitForSelector('#start:not([disabled])', {timeout: 60000});
    await page.click('#start');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const where = await page.evaluate(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return [window.innerWidth, window.innerHeight, window.screenX, window.screenY, r.left, r.top, r.width, r.height];
    });
    console.log('viewport ' + where.slice(0, 2).join('x') + ' at ' + where.slice(2, 4).join(',') + '; canvas ' +
        where.slice(6).join('x') + ' at ' + where.slice(4, 6).join(','));
    await new Promise((resolve) => setTimeout(resolve, Number(seconds) * 1000));
} finally {
    await browser.close();
}
