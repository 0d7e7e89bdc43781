// The audio worklet: plays the blocks the page posts, in order, from a queue,
// and reports after every quantum how many frames it had played before it
// and when that quantum starts on the audio clock. Frames are counted only
// when they come from the queue, so a starved queue holds the position.
class EscapementPlayer extends AudioWorkletProcessor {
    constructor() {
        super();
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
                continue;
            }
            const block = this.queue[0];
            left[i] = block[this.offset] / 32768;
            right[i] = block[this.offset + 1] / 32768;
            this.offset += 2;
            this.frames++;
            if (this.offset >= block.length) {
                this.queue.shift();
                this.offset = 0;
            }
        }
        this.port.postMessage({generation: this.generation, before: before, after: this.frames, time: currentTime});
        return true;
    }
}

registerProcessor('escapement-player', EscapementPlayer);
