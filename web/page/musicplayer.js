// The music on the audio thread, an AudioWorklet processor: plays the samples the music worker
// makes (musicworker.js, through the port the page hands over), one to a frame of the context,
// which runs at the music's own rate. The page starts it at a sample, pauses it and lets it go
// on; it tells the page at which frame of the context it played which sample, so that the page
// knows what is heard when. Where its samples are not made yet it waits, silent, and says so.
'use strict';

const PIECE = 38 * 1152; // frames, as the worker makes them

class MusicPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.pieces = []; // interleaved 16-bit stereo, by piece
    this.length = Infinity; // frames, once the worker says
    this.sample = 0; // the next to play
    this.playing = false;
    this.waiting = false; // to play, from the moment its samples are here
    this.command = 0; // the page's last, which every word back names
    this.port.onmessage = (event) => this.obey(event.data);
  }

  obey(message) {
    if (message.music) message.music.onmessage = (event) => this.take(event.data);
    if (message.id) this.command = message.id;
    if (message.start !== undefined) {
      this.sample = message.start;
      this.playing = this.waiting = true;
    } else if (message.pause) {
      this.playing = this.waiting = false;
      this.tell();
    } else if (message.resume) {
      this.playing = this.waiting = true;
    }
  }

  take(message) {
    if (message.length !== undefined) this.length = message.length;
    else this.pieces[message.at / PIECE] = message.samples;
  }

  // The samples of frames [from, from + count) that the music has are all here.
  has(from, count) {
    const end = Math.min(from + count, this.length);
    for (let piece = Math.floor(from / PIECE); piece * PIECE < end; ++piece) if (!this.pieces[piece]) return false;
    return true;
  }

  tell() {
    this.port.postMessage({ id: this.command, frame: currentFrame, sample: this.sample, playing: this.playing && !this.waiting });
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (!this.playing) return true;
    if (!this.has(this.sample, left.length)) {
      if (!this.waiting) {
        this.waiting = true;
        this.tell();
      }
      return true;
    }
    if (this.waiting) {
      this.waiting = false;
      this.tell();
    }
    // Past the music's end the frames go on being counted, in silence.
    for (let i = 0; i < left.length; ++i, ++this.sample) {
      if (this.sample >= this.length) continue;
      const piece = this.pieces[Math.floor(this.sample / PIECE)];
      const at = (this.sample % PIECE) * 2;
      left[i] = piece[at] / 32768;
      right[i] = piece[at + 1] / 32768;
    }
    return true;
  }
}

registerProcessor('music-player', MusicPlayer);
