// The page's side of the intro: the start button (browsers start sound only
// after a gesture), the audio context and its worklet, the canvas fitted to
// the page, full screen on a click. The intro's sound device calls
// Module.escapementAudio; the intro itself starts through Module.callMain.
'use strict';
(function () {
    const rate = 44100;
    const canvas = document.getElementById('canvas');
    const start = document.getElementById('start');
    const notice = document.getElementById('notice');
    let context = null;
    let node = null;
    let generation = 0;
    let report = {before: 0, after: 0, time: -1};
    let heard = 0;

    // The heard frame: the worklet's count at the start of its last quantum,
    // moved on by the audio clock to the time now leaving the speakers, and
    // never past what it had played by the end of that quantum.
    function framesHeard() {
        if (!context || report.time < 0) return heard;
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        const now = stamp && stamp.contextTime !== undefined && stamp.contextTime > 0 ? stamp.contextTime : context.currentTime;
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

    start.addEventListener('click', async () => {
        start.disabled = true;
        await startAudio();
        start.style.display = 'none';
        canvas.style.display = 'block';
        Module.callMain(['--windowed']);
        fitCanvas();
        canvas.focus();
    });
    canvas.addEventListener('click', () => {
        if (!document.fullscreenElement && canvas.requestFullscreen) canvas.requestFullscreen();
    });
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', () => {
        // The intro takes an Escape that comes just after this as the one that left full screen.
        if (!document.fullscreenElement) Module.fullScreenLeftAt = performance.now();
        fitCanvas();
    });
})();
