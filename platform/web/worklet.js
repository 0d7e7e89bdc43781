// The audio worklet: plays the blocks the page posts, in order, from a queue,
// and reports after every quantum how many frames it had played before it
// and when that quantum starts on the audio clock. Frames are counted only
// when they come from the queue, so a starved queue holds the position.
// With processorOptions.checkFrames, it also hashes (32-bit FNV-1a over the
// little-endian 16-bit values) the first checkFrames frames it plays and
// posts {checked, hash} once it has them: the sound check of the tests.
class EscapementPlayer extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.checkFrames = options && options.processorOptions ? options.processorOptions.checkFrames || 0 : 0;
        this.hash = 0x811c9dc5;
        this.underruns = 0; // silent frames while starved, once the sound had begun
        this.queue = [];
        this.offset = 0;
        this.frames = 0;
        this.generation = 0;
        this.port.onmessage = (event) => {
            if (event.data instanceof ArrayBuffer) {
                this.queue.push(new Int16Array(event.data));
            } else if (event.data && event.data.reset !== undefined) {
                this.queue = [];
                this.offset = 0;
                this.frames = 0;
                this.underruns = 0;
                this.generation = event.data.reset;
            }
        };
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const left = out[0];
        const right = out.length > 1 ? out[1] : out[0];
        const before = this.frames;
        for (let i = 0; i < left.length; i++) {
            if (this.queue.length === 0) {
                left[i] = 0;
                right[i] = 0;
                if (this.frames > 0) this.underruns++;
                continue;
            }
            const block = this.queue[0];
            left[i] = block[this.offset] / 32768;
            right[i] = block[this.offset + 1] / 32768;
            if (this.frames < this.checkFrames) this.check(block[this.offset], block[this.offset + 1]);
            this.offset += 2;
            this.frames++;
            if (this.offset >= block.length) {
                this.queue.shift();
                this.offset = 0;
            }
        }
        this.port.postMessage({generation: this.generation, before: before, after: this.frames, time: currentTime});
        if (this.checkFrames > 0 && this.frames >= this.checkFrames) {
            this.port.postMessage({checked: this.checkFrames, hash: this.hash, underruns: this.underruns});
            this.checkFrames = 0;
        }
        return true;
    }

    check(left, right) {
        let h = this.hash;
        for (const value of [left & 0xffff, right & 0xffff]) {
            h = Math.imul(h ^ (value & 0xff), 16777619) >>> 0;
            h = Math.imul(h ^ (value >> 8), 16777619) >>> 0;
        }
        this.hash = h;
    }
}

registerProcessor('escapement-player', EscapementPlayer);
