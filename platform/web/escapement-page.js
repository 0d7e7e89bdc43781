// The page's side of the intro: the program chosen (its SIMD build where
// the browser has WebAssembly's SIMD) and loaded (with what failed said
// in the page), the start button enabled once it is ready (browsers start
// sound only after a gesture), the audio context and its worklet, the canvas
// fitted to the page, full screen on a click. The intro's sound device calls
// Module.escapementAudio; the intro itself starts through Module.callMain.
'use strict';
(function () {
    const rate = 44100;
    const canvas = document.getElementById('canvas');
    const start = document.getElementById('start');
    const notice = document.getElementById('notice');
    const front = document.getElementById('front');
    const status = document.getElementById('status');
    let context = null;
    let node = null;
    let generation = 0;
    let report = {before: 0, after: 0, time: -1};
    let heard = 0;

    // The audio clock's time now leaving the speakers: the context's own
    // output stamp (the time at the speakers when it was taken) moved on to
    // now, or, where there is none, the time being rendered less the
    // output's latency.
    function timeAtSpeakers() {
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        let time;
        if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
            time = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
        else
            time = context.currentTime - (context.outputLatency || context.baseLatency || 0);
        return Math.min(time, context.currentTime);
    }

    // The heard frame: the worklet's count at the start of its last quantum,
    // moved on (or back) by the audio clock to the time now leaving the
    // speakers, and never past what it had played by the end of that quantum.
    function framesHeard() {
        if (!context || report.time < 0) return heard;
        const now = timeAtSpeakers();
        let frames = report.before + Math.floor((now - report.time) * rate);
        frames = Math.min(frames, report.after);
        heard = Math.max(heard, frames);
        return heard;
    }

    const audio = {
        open(wanted) { return node !== null && wanted === rate; },
        post(buffer) { node.port.postMessage(buffer, [buffer]); },
        framesHeard: framesHeard,
        reset() {
            generation++;
            report = {before: 0, after: 0, time: -1};
            heard = 0;
            if (node) node.port.postMessage({reset: generation});
        },
    };

    function fitCanvas() {
        const scale = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);
        canvas.style.width = Math.floor(canvas.width * scale) + 'px';
        canvas.style.height = Math.floor(canvas.height * scale) + 'px';
    }

    window.Module = {
        canvas: canvas,
        escapementAudio: audio,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onIntroEnd() {
            canvas.style.display = 'none';
            notice.textContent = 'The show has ended. Reload the page to watch it again.';
            notice.style.display = 'block';
            if (document.fullscreenElement) document.exitFullscreen();
            if (context) context.close();
        },
    };

    async function startAudio() {
        try {
            context = new AudioContext({sampleRate: rate, latencyHint: 'interactive'});
            await context.audioWorklet.addModule('worklet.js');
            node = new AudioWorkletNode(context, 'escapement-player', {numberOfInputs: 0, outputChannelCount: [2]});
            node.port.onmessage = (event) => {
                if (event.data.generation === generation) report = event.data;
            };
            node.connect(context.destination);
            await context.resume();
        } catch (error) {
            console.warn('escapement: no sound (' + error + '); the show runs silently');
            node = null;
        }
    }

    // What the page says before the show and when something fails: the
    // status line under the button, plain text with the commands as code.
    let failure = null;
    const errorLines = [];
    function say(...parts) {
        status.replaceChildren(...parts.map((part) => {
            if (typeof part === 'string') return document.createTextNode(part);
            const element = document.createElement(part.block ? 'pre' : 'code');
            element.textContent = part.code;
            return element;
        }));
    }
    function fail(...parts) {
        if (failure) return;
        failure = parts;
        start.disabled = true;
        start.textContent = 'Start the show';
        canvas.style.display = 'none';
        front.style.display = '';
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        if (context) context.close().catch(() => {});
        status.className = 'failed';
        say(...parts);
        window.escapementFailure = status.textContent;
    }
    Module.printErr = (text) => {
        console.warn(text);
        errorLines.push(text);
        if (errorLines.length > 4) errorLines.shift();
    };
    // Two builds of the program: escapement-simd128, whose player mixes with
    // WebAssembly's 128-bit SIMD, where the browser has it, and the plain
    // escapement where it has not. The test is a module of one function
    // that returns a vector (i32.const 0, i32x4.splat): only a browser with
    // SIMD takes it as valid.
    const simd = typeof WebAssembly === 'object' && WebAssembly.validate(new Uint8Array([
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // the header
        0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // one type: () -> v128
        0x03, 0x02, 0x01, 0x00, // one function of that type
        0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x0b])); // its code
    const build = simd ? 'escapement-simd128' : 'escapement';
    const files = `index.html, escapement-page.js, ${build}.js, ${build}.wasm and worklet.js`;

    // The program itself, fetched and compiled here so that a file missing,
    // damaged or cut short is named in the page.
    Module.instantiateWasm = (imports, receive) => {
        const url = new URL(`${build}.wasm`, location.href).href;
        (async () => {
            let response;
            try {
                response = await fetch(url, {credentials: 'same-origin'});
            } catch (error) {
                fail(`${build}.wasm could not be fetched from ${url} (${error.message}).`);
                return;
            }
            if (!response.ok) {
                fail(`${build}.wasm could not be loaded: the server answered ${response.status} ${response.statusText} for ${url}. ` +
                    `The page needs ${files} in one folder.`);
                return;
            }
            let bytes;
            try {
                bytes = await response.arrayBuffer();
            } catch (error) {
                fail(`${build}.wasm was cut short on its way (${error.message}). Reload the page to try again.`);
                return;
            }
            let result;
            try {
                result = await WebAssembly.instantiate(bytes, imports);
            } catch (error) {
                fail(`${build}.wasm (${bytes.byteLength} bytes) is damaged or cut short: the browser cannot compile it ` +
                    `(${error.message}). Copy the page's files again, all from one build: ${files}.`);
                return;
            }
            receive(result.instance, result.module);
        })();
        return {};
    };
    Module.onRuntimeInitialized = () => {
        if (failure) return;
        start.textContent = 'Start the show';
        start.disabled = false;
        say('');
    };
    Module.onAbort = (what) => fail(`The show stopped: ${what}.`);
    // An exception out of the main loop ends it: the show has stopped.
    window.addEventListener('error', (event) => fail(`The show stopped: ${event.message}.`));

    start.addEventListener('click', async () => {
        if (failure || start.disabled) return;
        start.disabled = true;
        await startAudio();
        front.style.display = 'none';
        canvas.style.display = 'block';
        const exit = Module.callMain(['--windowed']);
        if (exit) {
            fail('The show could not start' + (errorLines.length ? ': ' + errorLines.join(' ') : ` (exit status ${exit}).`));
            return;
        }
        fitCanvas();
        canvas.focus();
    });
    canvas.addEventListener('click', () => {
        if (!document.fullscreenElement && canvas.requestFullscreen) canvas.requestFullscreen().catch(() => {});
    });
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', () => {
        // The intro takes an Escape that comes just after this as the one that left full screen.
        if (!document.fullscreenElement) Module.fullScreenLeftAt = performance.now();
        fitCanvas();
    });

    // Opened from the disk, the page cannot load its program: browsers fetch
    // WebAssembly and audio worklets only from a server. It says so, and how.
    if (location.protocol === 'file:') {
        let folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, ''));
        if (/^\/[A-Za-z]:/.test(folder)) folder = folder.slice(1); // file:///C:/...
        fail('This page has to be served by a web server: opened from a file, the browser does not load its ' +
            'WebAssembly program or its audio worklet. Serve its folder on this machine, for example with',
            {code: `python3 -m http.server --bind 127.0.0.1 --directory "${folder}" 8000`, block: true},
            'and open ', {code: 'http://127.0.0.1:8000/'}, ' instead.');
        window.escapementFromDisk = true;
        return;
    }
    if (typeof WebAssembly !== 'object') {
        fail('This browser cannot run WebAssembly, which the show is written in.');
        return;
    }
    const program = document.createElement('script');
    program.src = `${build}.js`;
    program.onerror = () => fail(`${build}.js could not be loaded from ${program.src}. The page needs ${files} in one folder.`);
    document.body.appendChild(program);
})();
