// Headless Chromium for the web tests, with WebGL on SwiftShader and sound
// allowed without a gesture; the sandbox is left out only for root.
import puppeteer from 'puppeteer-core';

export async function launch(extraArgs = []) {
    const args = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--autoplay-policy=no-user-gesture-required', '--window-size=1000,700', ...extraArgs];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args,
        protocolTimeout: 600000});
}

export function collectLog(page, log) {
    page.on('console', (m) => log.push(m.type() + ': ' + m.text()));
    page.on('pageerror', (e) => log.push('error: ' + e.message));
}
