// The sound check of the page test, added to the page's audio worklet
// before the page's own module: every processor registered after it is
// wrapped so that it hashes (32-bit FNV-1a over the little-endian 16-bit
// values) the first processorOptions.checkFrames frames it plays from its
// queue, counts the silent frames of a starved queue once the sound has
// begun, and posts {checked, hash, underruns} once it has them. The frames
// of a quantum that come from the queue are its first (after - before):
// the queue only grows between quanta.
const registerPlayer = registerProcessor;
globalThis.registerProcessor = (name, Player) => registerPlayer(name, class extends Player {
    constructor(options) {
        super(options);
        this.checkFrames = options && options.processorOptions ? options.processorOptions.checkFrames || 0 : 0;
        this.checked = 0;
        this.hash = 0x811c9dc5;
        this.underruns = 0;
    }

    process(inputs, outputs) {
        const before = this.frames;
        const result = super.process(inputs, outputs);
        const played = this.frames - before;
        const left = outputs[0][0];
        const right = outputs[0].length > 1 ? outputs[0][1] : left;
        if (this.frames > 0) this.underruns += left.length - played;
        for (let i = 0; i < played && this.checked < this.checkFrames; i++, this.checked++) {
            let h = this.hash;
            for (const sample of [left[i], right[i]]) {
                const value = Math.round(sample * 32768) & 0xffff;
                h = Math.imul(h ^ (value & 0xff), 16777619) >>> 0;
                h = Math.imul(h ^ (value >> 8), 16777619) >>> 0;
            }
            this.hash = h;
        }
        if (this.checkFrames > 0 && this.checked >= this.checkFrames) {
            this.port.postMessage({checked: this.checkFrames, hash: this.hash, underruns: this.underruns});
            this.checkFrames = 0;
        }
        return result;
    }
});
