// The page: the drop zone, the results and the settings form. Everything the
// conversion says (result lines, messages, reports, rolls, the settings'
// labels, ranges and refusals) comes from the module through the worker;
// the page's own texts are only those of its buttons and headings.
'use strict';

// The page's texts, from the catalogue through the module (ids "Web...").
let T = {};
// The numbers of the C++ the page needs, from the module (quilmo_facts):
// the settings file's limit and the small roll's time axis.
let facts = null;
// A text of T with its "%s" filled, one value each, in order.
function say(id, ...values) {
  let i = 0;
  return T[id].replace(/%s/g, () => values[i++]);
}

const kStorageKey = 'quilmo.ini';

// The files of a drop that go to the worker in one message.
const kFilesAtOnce = 50;

const $ = (id) => document.getElementById(id);
let busy = true;
let urls = [];        // object URLs of the shown results, released with them
let exportUrl = null;
let shownIni = null;  // the settings file as the form shows it

function element(tag, attributes, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function objectUrl(parts, type) {
  const url = URL.createObjectURL(new Blob(parts, {type: type}));
  urls.push(url);
  return url;
}

// The stored settings file travels as base64, byte for byte as written.
function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(s);
}
function fromBase64(text) {
  const s = atob(text);
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}
function stored() {
  try {
    const text = localStorage.getItem(kStorageKey);
    return text ? fromBase64(text) : null;
  } catch (e) {
    return null;  // storage refused (a private window, a file:// policy)
  }
}
function store(bytes) {
  try {
    localStorage.setItem(kStorageKey, toBase64(bytes));
  } catch (e) {
    // Not kept for the next visit; the export still has it.
  }
}

// ---- the settings form ----

// A row's kind as the module names it (web/quilmo_web.cpp).
const kInteger = 'integer';
const kText = 'text';
const kCheck = 'check';
const kSorts = ['SortNul', 'SortUp', 'SortDwn'];

function controlId(row) { return 'set-' + row.section + '-' + row.key; }

// Requests whose settings have not come back yet; the form is busy meanwhile.
let pending = 0;
// What waits for every request to have come back (settled()).
let waiting = [];
function settled() {
  return pending === 0 ? Promise.resolve() : new Promise((resolve) => waiting.push(resolve));
}
function request(message, transfer) {
  pending += 1;
  $('settings').setAttribute('aria-busy', 'true');
  worker.postMessage(message, transfer || []);
}

function send(row, value) {
  request({type: 'set', assignment: row.section + '.' + row.key + '=' + value});
}

// The channel of a channel's row ("7" for CH07 and CH07V), else null.
function channelOf(row) {
  const m = /^CH(\d\d)V?$/.exec(row.key);
  return m ? String(Number(m[1])) : null;
}

// What the form calls a setting: the page's own words for it (the
// dialogs' texts in Japanese), the channel's number in a grid of channels.
function labelOf(row) {
  const channel = channelOf(row);
  if (channel && row.section === 'ChgSet') return channel;
  if (channel) return say('WebChannel', channel) + (row.kind === kInteger ? ' %' : '');
  if (row.key === 'CH_VM') return T.WebLabelCH_FM + ' %';
  return T['WebLabel' + row.key] || row.label;
}

// One setting: its box, label, unit, hint (when it has one of its own) and
// the line for a refused value. In a pair (a channel's tick and its
// percentage) the number goes without a label of its own beside its tick.
function buildRow(row, paired) {
  const id = controlId(row);
  const box = element('div', {class: 'setting'});
  const hintText = T['WebHint' + row.key];
  const error = element('span', {class: 'error', id: id + '-error', role: 'alert'});
  const described = [id + '-error'];
  let input;
  if (row.kind === kCheck) {
    const sort = kSorts.includes(row.key);
    input = element('input', {id: id, type: sort ? 'radio' : 'checkbox'});
    if (sort) input.name = 'sort';
    input.addEventListener('change', () => {
      if (sort && !input.checked) return;
      send(row, input.checked ? 'CHECKED' : 'UNCHECKED');
    });
    box.classList.add('check');
    box.append(input, element('label', {for: id}, labelOf(row)));
  } else {
    input = element('input', {id: id, type: row.kind === kInteger ? 'number' : 'text'});
    if (row.kind === kInteger) {
      input.min = row.min;
      input.max = row.max;
      input.step = 1;
      input.inputMode = 'numeric';
    } else {
      input.maxLength = row.max;
      input.autocomplete = 'off';
      input.spellcheck = false;
    }
    if (row.choices.length) {
      const list = element('datalist', {id: id + '-choices'});
      for (const choice of row.choices) list.append(element('option', {value: choice}));
      box.append(list);
      input.setAttribute('list', id + '-choices');
    }
    input.addEventListener('change', () => send(row, input.value));
    box.classList.add('field');
    if (paired) {
      input.setAttribute('aria-label', labelOf(row));
    } else {
      box.append(element('label', {for: id}, labelOf(row)));
    }
    const value = element('span', {class: 'value'});
    value.append(input);
    if (row.unit) value.append(element('span', {class: 'unit'}, row.unit));
    box.append(value);
  }
  if (hintText && !paired) {
    box.append(element('span', {class: 'hint', id: id + '-hint'}, hintText));
    described.unshift(id + '-hint');
  }
  input.setAttribute('aria-describedby', described.join(' '));
  input.dataset.label = labelOf(row);
  box.append(error);
  return box;
}

// A group of settings under a legend, with a line on them all.
function group(className, legend, hint) {
  const box = element('fieldset', {class: 'group ' + className});
  const hintId = className + '-hint';
  box.append(element('legend', {}, legend));
  if (hint) box.append(element('p', {class: 'hint', id: hintId}, hint));
  box.setAttribute('aria-describedby', hintId);
  const inside = element('div', {class: 'inside'});
  box.append(inside);
  return {box: box, inside: inside};
}

let channelRows = [];

function setChannels(wanted) {
  for (const row of channelRows) {
    const on = wanted(row);
    if ($(controlId(row)).checked !== on) send(row, on ? 'CHECKED' : 'UNCHECKED');
  }
}

// The form from the settings' rows: the dialogs' groups, the 16 channels
// as a grid with buttons, each channel's volume folded away until asked for.
function buildForm(rows) {
  let sort = null;
  let channels = null;
  let volumes = null;
  let master = null;
  const pairs = new Map();
  for (const row of rows) {
    const dialog = $('dialog-' + row.dialog);
    const channel = channelOf(row);
    if (kSorts.includes(row.key)) {
      if (!sort) {
        sort = group('sort', T.WebLabelSort, T.WebHintSort);
        dialog.append(sort.box);
      }
      sort.inside.append(buildRow(row));
    } else if (channel && row.section === 'ChgSet') {
      if (!channels) {
        channels = group('channels', T.WebLabelChannels, T.WebHintChannels);
        const buttons = element('div', {class: 'channel-buttons'});
        // "All but 10" is the channels as a start without a settings file
        // has them: channel 10, the drums, left out.
        for (const [text, wanted] of [[T.WebChannelsAll, () => true], [T.WebChannelsNone, () => false],
                                      [T.WebChannelsBut10, (row) => row.initial === 'CHECKED']]) {
          const b = element('button', {type: 'button', class: 'small'}, text);
          b.addEventListener('click', () => setChannels(wanted));
          buttons.append(b);
        }
        channels.box.insertBefore(buttons, channels.inside);
        dialog.append(channels.box);
      }
      channelRows.push(row);
      channels.inside.append(buildRow(row));
    } else if (channel) {
      if (!volumes) {
        const details = element('details', {class: 'volumes'});
        details.append(element('summary', {}, T.WebLabelChannelVolumes));
        volumes = group('channel-volumes', T.WebLabelChannelVolumes, T.WebHintChannelVolumes);
        volumes.box.querySelector('legend').classList.add('visually-hidden');
        details.append(volumes.box);
        dialog.append(details);
      }
      if (!pairs.has(channel)) {
        pairs.set(channel, element('div', {class: 'pair'}));
        volumes.inside.append(pairs.get(channel));
      }
      pairs.get(channel).append(buildRow(row, row.kind === kInteger));
    } else if (row.key === 'CH_FM' || row.key === 'CH_VM') {
      if (!master) {
        master = element('div', {class: 'pair master'});
        dialog.append(master);
      }
      master.append(buildRow(row, row.key === 'CH_VM'));
    } else {
      dialog.append(buildRow(row));
    }
  }
}

let built = false;

function showSettings(m) {
  if (!built) {
    buildForm(m.rows);
    built = true;
  }
  const refused = m.error ? m.assignment.slice(0, m.assignment.indexOf('=')) : '';
  for (const row of m.rows) {
    const input = $(controlId(row));
    const name = row.section + '.' + row.key;
    const error = $(controlId(row) + '-error');
    if (name === refused) {
      error.textContent = m.error;
      input.setAttribute('aria-invalid', 'true');
      continue;  // what was typed stays, to be mended
    }
    if (m.assignment && m.assignment.startsWith(name + '=')) {
      error.textContent = '';
      input.removeAttribute('aria-invalid');
    }
    if (input.getAttribute('aria-invalid')) continue;  // still to be mended
    if (row.kind === kCheck) {
      input.checked = row.value === 'CHECKED';
    } else if (document.activeElement !== input || !m.assignment) {
      input.value = row.value;
    }
  }
  if (m.ini) {
    shownIni = m.ini;
    store(m.ini);
    if (exportUrl) URL.revokeObjectURL(exportUrl);
    exportUrl = URL.createObjectURL(new Blob([m.ini], {type: 'text/plain'}));
    $('export').href = exportUrl;
  }
}

function clearErrors() {
  for (const e of document.querySelectorAll('#settings .error')) e.textContent = '';
  for (const e of document.querySelectorAll('#settings [aria-invalid]')) {
    e.removeAttribute('aria-invalid');
  }
}

// ---- conversions ----

function baseName(path) { return path.slice(path.lastIndexOf('/') + 1); }

// A file's result: its line, messages, link, report and roll. The roll is
// drawn only when its box is opened: hundreds of pictures in the page
// would hold it up.
function fileItem(m) {
  const item = element('li', {class: m.converted ? 'converted' : 'refused'});
  item.append(element('p', {class: 'line'}, m.line.trimEnd()));
  if (m.messages) item.append(element('p', {class: 'messages'}, m.messages.trimEnd()));
  if (m.converted) {
    const link = element('a', {
      download: baseName(m.output),
      href: objectUrl([m.bytes], 'audio/midi'),
      class: 'download',
      'data-output': m.output,
    }, say('WebDownload', m.output));
    const p = element('p');
    p.append(link);
    item.append(p);
    const report = element('details', {class: 'report'});
    report.append(element('summary', {}, T.WebReport), element('pre', {}, m.report));
    const roll = element('details', {class: 'roll has-roll'});
    roll.append(element('summary', {}, T.WebRoll));
    const large = element('button', {type: 'button', class: 'small roll-open'}, T.WebRollOpen);
    large.addEventListener('click', () => openLarge(m));
    roll.append(large);
    if (m.rollId >= 0) roll.append(playerBox(m.rollId));
    roll.addEventListener('toggle', () => {
      if (!roll.open || roll.dataset.asked) return;
      roll.dataset.asked = 'true';
      rollBoxes.set(m.rollId, {box: roll, alt: say('WebRollAlt', m.input + ' -> ' + m.output)});
      worker.postMessage({type: 'roll', id: m.rollId});
    });
    if (m.total <= 3) roll.open = true;
    item.append(report, roll);
  }
  return item;
}

// The roll boxes opened whose picture the worker is drawing, by its id.
let rollBoxes = new Map();

function showRoll(m) {
  if (m.view) {
    showView(m);
    return;
  }
  const asked = rollBoxes.get(m.id);
  if (!asked) return;  // a box of a drop no longer shown
  rollBoxes.delete(m.id);
  if (m.roll) {
    // The picture under the player's cursor; a click on it moves the
    // player there.
    const picture = element('div', {class: 'roll-picture'});
    const cursor = element('div', {class: 'cursor'});
    cursor.hidden = true;
    picture.append(element('img', {src: objectUrl([m.roll], 'image/svg+xml'), alt: asked.alt}), cursor);
    const box = asked.box.querySelector('.player');
    picture.addEventListener('click', (e) => {
      const r = picture.getBoundingClientRect();
      const fraction = (e.clientX - r.left) / Math.max(1, r.width);
      if (box) {
        seek(box, m.id, (song) => rollPart(fraction) * Math.max(song.length, song.lengthIn));
      }
    });
    asked.box.append(picture);
    if (box) showPosition(box);
  } else {
    asked.box.append(element('p', {class: 'messages'}, m.rollNote));  // too much to draw
  }
}

// ---- the player ----

// The songs sound through a piano-like voice made here in Web Audio: a
// triangle wave and a quieter sine an octave above it, under a quick attack
// and a decay, released at the note's end. No samples: nothing is fetched
// after load. The notes come from the module (the engine's reader and tempo
// map), in seconds. The input's channel 10 (drums) is left silent: the piano
// would play its drum keys as pitches.
const kDrums = 9;
const kAttack = 0.004;   // seconds to a note's peak
const kDecay = 0.7;      // the decay's time constant, in seconds
const kRelease = 0.04;   // the release's
const kVoiceGain = 0.12;
// Seconds of the song given to the audio context at a time, and how far
// ahead of the time they are given.
const kChunk = 1;
const kAhead = 2;

// Sounds the notes of a song ({on, off, key, velocity, channel}, seconds)
// that start from .. to (and, with first, those still sounding at from) into
// context, any BaseAudioContext (an OfflineAudioContext in the tests), the
// song's second origin at the context's time at. Returns the oscillators.
function scheduleNotes(context, notes, {origin, at, from, to, first, destination, silentDrums}) {
  const out = destination || context.destination;
  const oscillators = [];
  for (const n of notes) {
    if (n.on >= to || n.off <= from || (n.on < from && !first)) continue;
    if (silentDrums && n.channel === kDrums) continue;
    const start = at + Math.max(0, n.on - origin);
    const end = Math.max(start + kAttack, at + n.off - origin);
    const peak = kVoiceGain * n.velocity / 127;
    const envelope = context.createGain();
    envelope.gain.setValueAtTime(0, start);
    envelope.gain.linearRampToValueAtTime(peak, start + kAttack);
    envelope.gain.setTargetAtTime(0, start + kAttack, kDecay);
    const release = context.createGain();
    release.gain.setValueAtTime(1, end);
    release.gain.setTargetAtTime(0, end, kRelease);
    envelope.connect(release).connect(out);
    const frequency = 440 * Math.pow(2, (n.key - 69) / 12);
    const upper = context.createGain();
    upper.gain.value = 0.3;
    upper.connect(envelope);
    for (const [type, times, into] of [['triangle', 1, envelope], ['sine', 2, upper]]) {
      const o = context.createOscillator();
      o.type = type;
      o.frequency.value = frequency * times;
      o.connect(into);
      o.start(start);
      o.stop(end + 8 * kRelease);
      oscillators.push(o);
    }
  }
  return oscillators;
}

// A whole song rendered offline, as long as the song: its AudioBuffer.
function renderSong(song, which) {
  const rate = 48000;
  const length = which === 'input' ? song.lengthIn : song.length;
  const context = new OfflineAudioContext(1, Math.max(1, Math.round(length * rate)), rate);
  scheduleNotes(context, song[which], {origin: 0, at: 0, from: 0, to: Infinity, first: true,
                                       silentDrums: which === 'input'});
  return context.startRendering();
}

// The notes of the last drop's songs, by their roll's id, asked from the
// worker when first played.
let songs = new Map();
let songsAsked = new Map();
function notesOf(id) {
  if (songs.has(id)) return Promise.resolve(songs.get(id));
  if (!songsAsked.has(id)) {
    songsAsked.set(id, []);
    worker.postMessage({type: 'notes', id: id});
  }
  return new Promise((resolve) => songsAsked.get(id).push(resolve));
}
function notesCame(m) {
  const five = (list) => {
    const notes = [];
    for (let i = 0; i + 4 < list.length; i += 5) {
      notes.push({on: list[i], off: list[i + 1], key: list[i + 2], velocity: list[i + 3], channel: list[i + 4]});
    }
    return notes;
  };
  const song = m.notes && Object.assign(m.notes, {input: five(m.notes.input), output: five(m.notes.output)});
  songs.set(m.id, song);
  for (const resolve of songsAsked.get(m.id) || []) resolve(song);
  songsAsked.delete(m.id);
}

// The small roll's time axis, as the module draws it at its own width
// (facts.roll): where the part of the song through its axis stands across
// the picture, and back.
function rollFraction(part) {
  const axis = facts.roll;
  return (axis.left + part * (axis.width - axis.left - axis.right)) / axis.width;
}
function rollPart(fraction) {
  const axis = facts.roll;
  return (fraction * axis.width - axis.left) / (axis.width - axis.left - axis.right);
}

// The one player of the page: the result it plays (its box), the song
// ('input' or 'output'), and while it plays the song's second origin at the
// audio context's time at.
const player = {audio: null, box: null, id: -1, song: null, which: 'output', playing: false,
                position: 0, origin: 0, at: 0, until: 0, oscillators: [], out: null, timer: 0};

function songLength(which) {
  if (!player.song) return 0;
  return which === 'input' ? player.song.lengthIn : player.song.length;
}
// The song starts sounding 50 ms after play (player.at); until then the
// place stays where it was, so a switch or a pause never moves it back.
function position() {
  if (!player.playing) return player.position;
  return Math.min(songLength(player.which),
                  player.origin + Math.max(0, player.audio.currentTime - player.at));
}

// Gives the audio context the next seconds of the song, and stops at its end.
function pump() {
  if (!player.playing) return;
  const now = position();
  if (now >= songLength(player.which)) {
    pause();
    player.position = 0;
    showPosition();
    return;
  }
  while (player.until < now + kAhead && player.until < songLength(player.which)) {
    player.oscillators.push(...scheduleNotes(player.audio, player.song[player.which], {
      origin: player.origin, at: player.at, from: player.until, to: player.until + kChunk,
      first: player.until === player.origin, destination: player.out,
      silentDrums: player.which === 'input'}));
    player.until += kChunk;
  }
}

function play() {
  if (!player.audio) player.audio = new AudioContext();
  player.audio.resume();
  player.out = player.audio.createGain();
  player.out.connect(player.audio.destination);
  if (player.position >= songLength(player.which)) player.position = 0;
  player.origin = player.until = player.position;
  player.at = player.audio.currentTime + 0.05;
  player.playing = true;
  pump();
  player.timer = setInterval(pump, 200);
  requestAnimationFrame(follow);
  showPosition();
}

function pause() {
  if (!player.playing) return;
  player.position = position();
  player.playing = false;
  clearInterval(player.timer);
  const out = player.out;
  const oscillators = player.oscillators;
  player.oscillators = [];
  out.gain.setTargetAtTime(0, player.audio.currentTime, 0.01);
  setTimeout(() => {
    for (const o of oscillators) o.stop();
    out.disconnect();
  }, 80);
  showPosition();
}

// The place in the song on box's cursor, time line and button (the
// player's box unless another is given; any other is shown at rest).
function showPosition(box = player.box) {
  if (!box) return;
  const mine = box === player.box;
  const roll = box.closest('details');
  const cursor = roll && roll.querySelector('.cursor');
  const at = mine ? position() : 0;
  const song = mine ? player.song : null;
  if (cursor) {
    const whole = song ? Math.max(song.length, song.lengthIn) : 0;
    cursor.hidden = !(whole > 0);
    if (whole > 0) cursor.style.left = (100 * rollFraction(at / whole)) + '%';
  }
  box.querySelector('.play').textContent = mine && player.playing ? T.WebPause : T.WebPlay;
  const range = box.querySelector('.seek');
  range.max = song ? songLength(player.which) : 0;
  range.value = at;
  box.querySelector('.time').textContent =
      song ? say('WebPlayTime', at.toFixed(1), songLength(player.which).toFixed(1)) : '';
}

function follow() {
  showPosition();
  if (player.playing) requestAnimationFrame(follow);
}

// Makes box's result the player's, its notes asked for once.
async function choose(box, id) {
  if (player.box === box) return;
  pause();
  const before = player.box;
  player.box = box;
  showPosition(before);
  player.id = id;
  player.song = null;
  player.position = 0;
  player.which = box.querySelector('input[value=input]').checked ? 'input' : 'output';
  const song = await notesOf(id);
  if (player.box === box) player.song = song;
}

async function playOrPause(box, id) {
  if (player.box === box && player.playing) {
    pause();
    return;
  }
  await choose(box, id);
  if (player.box === box && player.song) play();
}

// A/B: the other song from the same second.
function listenTo(box, id, which) {
  if (player.box !== box) return;
  const playing = player.playing;
  pause();
  player.which = which;
  player.position = Math.min(player.position, songLength(which));
  if (playing) play();
  showPosition();
}

// Moves to the second that where gives for the song.
async function seek(box, id, where) {
  await choose(box, id);
  if (player.box !== box || !player.song) return;
  const playing = player.playing;
  pause();
  player.position = Math.min(songLength(player.which), Math.max(0, where(player.song)));
  if (playing) play();
  showPosition();
}

// ---- the converted song sent to an instrument ----

// The port the song goes to, the channels sent to, and the song's events
// given to it a little ahead of their times (a port that cannot take back
// what it was given, as Chromium's, then plays little after a stop): the
// next one, the performance.now() of the song's start and of the last one
// given.
const kMidiAhead = 300;  // milliseconds
const midi = {access: null, output: null, channels: new Set(), timer: 0, events: [], next: 0, start: 0,
              last: 0};

function midiPump() {
  const e = midi.events;
  const until = performance.now() + kMidiAhead;
  for (; midi.next + 3 < e.length && midi.start + e[midi.next] * 1000 <= until; midi.next += 4) {
    const i = midi.next;
    const bytes = e[i + 3] < 0 ? [e[i + 1], e[i + 2]] : [e[i + 1], e[i + 2], e[i + 3]];
    midi.channels.add(e[i + 1] & 0x0F);
    midi.last = midi.start + e[i] * 1000;
    midi.output.send(bytes, midi.last);
  }
  if (midi.next + 3 >= e.length) clearInterval(midi.timer);
}

function midiStop() {
  clearInterval(midi.timer);
  const output = midi.output;
  midi.output = null;
  if (!output) return;
  if (output.clear) output.clear();
  // All notes off and the controllers reset, on every channel sent to,
  // after whatever the port still holds.
  const at = Math.max(performance.now(), midi.last);
  for (const channel of midi.channels) {
    output.send([0xB0 | channel, 123, 0], at);
    output.send([0xB0 | channel, 121, 0], at);
  }
  midi.channels = new Set();
}

async function midiSend(box, id, select) {
  midiStop();
  const output = midi.access && midi.access.outputs.get(select.value);
  const song = await notesOf(id);
  if (!output || !song) return;
  Object.assign(midi, {output: output, events: song.events, next: 0, start: performance.now() + 100, last: 0});
  midiPump();
  midi.timer = setInterval(midiPump, 100);
}

async function midiAsk(box, id, status) {
  const row = box.querySelector('.midi');
  try {
    if (!navigator.requestMIDIAccess) throw new Error('Web MIDI');
    midi.access = midi.access || await navigator.requestMIDIAccess();
  } catch (e) {
    status.textContent = say('WebMidiRefused', String(e && e.message || e));
    return;
  }
  const outputs = Array.from(midi.access.outputs.values());
  if (outputs.length === 0) {
    status.textContent = T.WebMidiNone;
    return;
  }
  status.textContent = '';
  const selectId = 'midi-port-' + id;
  const select = element('select', {id: selectId, class: 'midi-port'});
  for (const o of outputs) select.append(element('option', {value: o.id}, o.name || o.id));
  const send = element('button', {type: 'button', class: 'small midi-send'}, T.WebMidiSend);
  send.addEventListener('click', () => midiSend(box, id, select));
  const stop = element('button', {type: 'button', class: 'small midi-stop'}, T.WebMidiStop);
  stop.addEventListener('click', midiStop);
  row.replaceChildren(element('label', {for: selectId}, T.WebMidiPort), select, send, stop, status);
}

// The player's controls of a result whose roll id is id.
function playerBox(id) {
  const box = element('fieldset', {class: 'player'});
  const hintId = 'listen-hint-' + id;
  box.append(element('legend', {}, T.WebListen));
  const inside = element('div', {class: 'inside'});
  for (const which of ['input', 'output']) {
    const radioId = 'listen-' + which + '-' + id;
    const radio = element('input', {type: 'radio', name: 'listen-' + id, id: radioId, value: which});
    radio.checked = which === 'output';
    radio.addEventListener('change', () => { if (radio.checked) listenTo(box, id, which); });
    const span = element('span', {class: 'setting check'});
    span.append(radio, element('label', {for: radioId}, which === 'input' ? T.WebListenInput : T.WebListenOutput));
    inside.append(span);
  }
  const button = element('button', {type: 'button', class: 'small play', 'aria-describedby': hintId}, T.WebPlay);
  button.addEventListener('click', () => playOrPause(box, id));
  // The place in the song, for the keyboard as the roll's click is for
  // the pointer.
  const rangeId = 'listen-at-' + id;
  const range = element('input', {type: 'range', class: 'seek', id: rangeId, min: 0, max: 0, step: 0.1,
                                  value: 0});
  range.addEventListener('input', () => {
    const at = Number(range.value);
    seek(box, id, () => at);
  });
  inside.append(button, element('label', {for: rangeId, class: 'visually-hidden'}, T.WebPlayAt), range,
                element('span', {class: 'time'}));
  const status = element('span', {class: 'midi-status', role: 'status'});
  const row = element('div', {class: 'midi'});
  const ask = element('button', {type: 'button', class: 'small midi-ask'}, T.WebMidiAsk);
  ask.addEventListener('click', () => midiAsk(box, id, status));
  row.append(ask, status);
  inside.append(row);
  box.append(inside, element('p', {class: 'hint', id: hintId}, T.WebListenHint));
  return box;
}

// What the tests reach: the scheduling, the offline rendering, the notes.
window.quilmoPlayer = {scheduleNotes: scheduleNotes, renderSong: renderSong, notesOf: notesOf,
                       position: position, state: player};

// ---- the ZIP, made by the worker when it is first asked for ----

let zipAsked = false;
$('zip-link').addEventListener('click', (e) => {
  if ($('zip-link').getAttribute('href') !== '#') return;  // made already
  e.preventDefault();
  if (zipAsked) return;
  zipAsked = true;
  worker.postMessage({type: 'zip'});
});

function showZip(m) {
  $('zip-link').href = objectUrl([m.zip], 'application/zip');
  $('zip-link').click();
}

// ---- the roll opened large ----

// What the large roll shows: the file (its roll's id), the seconds from ..
// to, and the song's length once known. The worker draws it afresh for each
// view, at the dialog's width, so that its time axis stays readable.
const view = {id: -1, from: 0, to: -1, length: 0, asked: false, again: false};
let viewUrl = null;

function openLarge(m) {
  Object.assign(view, {id: m.rollId, from: 0, to: -1, length: 0, again: false});
  $('roll-dialog-title').textContent = m.input + ' -> ' + m.output;
  view.alt = say('WebRollAlt', m.input + ' -> ' + m.output);
  $('roll-view').replaceChildren();
  $('roll-range').textContent = '';
  $('roll-dialog').showModal();
  $('roll-view').focus();
  drawView();
}

function drawView() {
  if (view.asked) {
    view.again = true;  // once the picture under way is in
    return;
  }
  view.asked = true;
  worker.postMessage({type: 'roll', id: view.id, view: true, from: view.from, to: view.to,
                      width: Math.max(600, Math.round($('roll-view').clientWidth))});
}

function showView(m) {
  view.asked = false;
  if (m.id !== view.id) return;
  if (view.again) {
    view.again = false;
    drawView();
    return;
  }
  view.length = m.length;
  if (view.to < 0) view.to = m.length;
  if (viewUrl) URL.revokeObjectURL(viewUrl);
  viewUrl = null;
  if (m.roll) {
    viewUrl = URL.createObjectURL(m.roll);
    $('roll-view').replaceChildren(element('img', {src: viewUrl, alt: view.alt, draggable: 'false'}));
  } else {
    $('roll-view').replaceChildren(element('p', {class: 'messages'}, m.rollNote));
  }
  $('roll-range').textContent = say('WebRollRange', view.from.toFixed(1), view.to.toFixed(1),
                                    view.length.toFixed(1));
}

// The shortest stretch the large roll shows, in seconds.
const kLeastSpan = 0.25;

function showSpan(from, span) {
  if (!(view.length > 0)) return;
  span = Math.min(view.length, Math.max(Math.min(kLeastSpan, view.length), span));
  from = Math.min(Math.max(0, from), view.length - span);
  if (Math.abs(from - view.from) < 1e-6 && Math.abs(from + span - view.to) < 1e-6) return;
  view.from = from;
  view.to = from + span;
  drawView();
}

// Zooms by factor (below 1: in) around the point at, 0 .. 1 across the view.
function zoom(factor, at) {
  const span = view.to - view.from;
  const centre = view.from + at * span;
  showSpan(centre - at * span * factor, span * factor);
}

// Moves by part of the view's width (negative: back).
function pan(part) {
  const span = view.to - view.from;
  showSpan(view.from + part * span, span);
}

function across(event) {
  const box = $('roll-view').getBoundingClientRect();
  return Math.min(1, Math.max(0, (event.clientX - box.left) / Math.max(1, box.width)));
}

$('roll-zoom-in').addEventListener('click', () => zoom(0.5, 0.5));
$('roll-zoom-out').addEventListener('click', () => zoom(2, 0.5));
$('roll-whole').addEventListener('click', () => showSpan(0, view.length));
$('roll-close').addEventListener('click', () => $('roll-dialog').close());
$('roll-view').addEventListener('wheel', (e) => {
  e.preventDefault();
  const sideways = e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY);
  const delta = sideways ? (e.deltaX || e.deltaY) : e.deltaY;
  if (delta === 0) return;
  if (sideways) {
    pan(delta > 0 ? 0.2 : -0.2);
  } else {
    zoom(delta > 0 ? 1.25 : 0.8, across(e));  // a pinch on a touchpad is a wheel with Ctrl
  }
}, {passive: false});
$('roll-view').addEventListener('keydown', (e) => {
  const keys = {'+': () => zoom(0.5, 0.5), '=': () => zoom(0.5, 0.5), '-': () => zoom(2, 0.5),
                '0': () => showSpan(0, view.length), ArrowLeft: () => pan(-0.2), ArrowRight: () => pan(0.2),
                Home: () => showSpan(0, view.to - view.from), End: () => showSpan(view.length, view.to - view.from)};
  if (!keys[e.key]) return;
  e.preventDefault();
  keys[e.key]();
});
// Dragging moves along the song; two fingers apart or together zoom.
const pointers = new Map();
let gesture = null;
$('roll-view').addEventListener('pointerdown', (e) => {
  pointers.set(e.pointerId, e.clientX);
  $('roll-view').setPointerCapture(e.pointerId);
  gesture = {xs: new Map(pointers), from: view.from, span: view.to - view.from};
});
$('roll-view').addEventListener('pointermove', (e) => {
  if (!gesture || !pointers.has(e.pointerId)) return;
  pointers.set(e.pointerId, e.clientX);
  const width = Math.max(1, $('roll-view').getBoundingClientRect().width);
  const [a, b] = Array.from(pointers.keys());
  if (pointers.size >= 2 && gesture.xs.size >= 2) {
    const before = Math.abs(gesture.xs.get(a) - gesture.xs.get(b));
    const now = Math.abs(pointers.get(a) - pointers.get(b));
    if (before > 10 && now > 10) {
      const at = ((pointers.get(a) + pointers.get(b)) / 2 - $('roll-view').getBoundingClientRect().left) / width;
      const span = gesture.span * before / now;
      showSpan(gesture.from + at * gesture.span - at * span, span);
    }
  } else if (pointers.size === 1) {
    showSpan(gesture.from - (e.clientX - gesture.xs.get(a)) / width * gesture.span, gesture.span);
  }
});
for (const type of ['pointerup', 'pointercancel']) {
  $('roll-view').addEventListener(type, (e) => {
    pointers.delete(e.pointerId);
    gesture = pointers.size ? {xs: new Map(pointers), from: view.from, span: view.to - view.from} : null;
  });
}

// Results come in as the worker finishes each file and are put in the page
// a few at a time, each frame, so that the page keeps answering; the
// progress bar shows the last one put in, and the drop's closing line waits
// for them all.
let arrived = [];
let drawing = false;
let closing = null;

function nextFrame(f) {
  if (document.hidden) {
    setTimeout(f, 0);  // a hidden page draws no frames
  } else {
    requestAnimationFrame(f);
  }
}

function showFile(m) {
  arrived.push(m);
  if (!drawing) {
    drawing = true;
    nextFrame(drawArrived);
  }
}

function drawArrived() {
  const start = performance.now();
  const items = document.createDocumentFragment();
  let last = null;
  while (arrived.length && performance.now() - start < 8) {
    last = arrived.shift();
    items.append(fileItem(last));
  }
  $('results').append(items);
  if (last) {
    $('progress').max = last.total;
    $('progress').value = last.done;
    $('progress-count').textContent = last.done + ' / ' + last.total;
  }
  if (arrived.length) {
    nextFrame(drawArrived);
    return;
  }
  drawing = false;
  if (closing) {
    const m = closing;
    closing = null;
    dropDone(m);
  }
}

function dropDone(m) {
  if (drawing) {
    closing = m;
    return;
  }
  if (m.zip) {
    $('zip-link').removeAttribute('href');
    $('zip-link').setAttribute('href', '#');
    zipAsked = false;
    $('zip-box').hidden = false;
  }
  $('progress-label').textContent = T.WebFinished;
  $('status').textContent = m.status;
  setBusy(false);
}

function setBusy(on) {
  busy = on;
  $('drop-section').setAttribute('aria-busy', on ? 'true' : 'false');
  $('file-input').disabled = on;
  $('import').disabled = on;
  $('defaults').disabled = on;
}

async function convert(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) return;
  if (busy) {
    $('status').textContent = T.WebBusy;
    return;
  }
  setBusy(true);
  // A value still being typed goes first, and the drop waits for the
  // answers: while a setting is refused, nothing converts with the value
  // it had before.
  if (document.activeElement && $('settings').contains(document.activeElement)) {
    document.activeElement.blur();
  }
  await settled();
  const refused = document.querySelector('#settings [aria-invalid=true]');
  if (refused) {
    $('status').textContent = say('WebHeld', refused.dataset.label);
    setBusy(false);
    refused.focus();
    return;
  }
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  $('results').replaceChildren();
  rollBoxes = new Map();
  // The player and the notes belong to the drop shown.
  pause();
  midiStop();
  Object.assign(player, {box: null, id: -1, song: null, position: 0});
  songs = new Map();
  songsAsked = new Map();
  $('results-heading').hidden = false;
  $('zip-box').hidden = true;
  $('progress-box').hidden = files.length < 2;
  $('progress-label').textContent = T.WebProgress;
  $('progress').max = files.length;
  $('progress').value = 0;
  $('progress-count').textContent = '0 / ' + files.length;
  $('status').textContent = '';
  // The worker reads the files itself. Each message of files costs the page
  // a little, so that hundreds go a few dozen at a time, each in a task
  // of its own.
  for (let i = 0; i < files.length; i += kFilesAtOnce) {
    if (i > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    worker.postMessage({type: 'files', files: files.slice(i, i + kFilesAtOnce).map((f) => ({name: f.name, file: f}))});
  }
  worker.postMessage({type: 'convert'});
}

// ---- the worker ----

const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], {type: 'text/javascript'}));
// The browser's language as a locale: the module decides from it, as the
// command line does from LANG, whether it speaks Japanese.
const kLocale = (navigator.language || 'C').replace('-', '_') + '.UTF-8';
// A memory limit below the module's own, in MiB, where the address asks for
// one (index.html?memory=256): for a device with little memory, and for the
// tests of what memory that runs out does.
const kMemoryLimit = Math.max(0, Math.floor(Number(new URLSearchParams(location.search).get('memory')) || 0));
let worker = null;
let started = false;     // the worker's module answered its start
let restarted = false;   // ... after a module that stopped

// A module that stopped (an abort, an error thrown through it) may hold
// half-done state: its worker is ended, and a fresh one starts from the
// settings the form shows, so that the next drop converts as they say.
function startWorker(ini) {
  worker = new Worker(workerUrl);
  worker.onmessage = answer;
  worker.onerror = (e) => {
    e.preventDefault();
    stopped(e.message || 'error');
  };
  started = false;
  pending = 0;
  request({type: 'start', lang: kLocale, ini: ini, memoryLimit: kMemoryLimit});
}

function stopped(what) {
  $('status').textContent = T.WebFailed ? say('WebFailed', what) : what;
  worker.terminate();
  if (!started) return;  // a module that cannot start is not started again and again
  $('status').textContent += ' ' + T.WebRestarted;
  restarted = true;
  setBusy(true);
  startWorker(shownIni);
}

function answer(event) {
  const m = event.data;
  if (m.type === 'settings') {
    if (m.texts) T = m.texts;  // the form's words, before the form is built
    if (m.facts) facts = m.facts;
    showSettings(m);
    if (!m.dropped) pending = Math.max(0, pending - 1);
    if (pending === 0) {
      $('settings').setAttribute('aria-busy', 'false');
      for (const resolve of waiting.splice(0)) resolve();
    }
    if (m.imported !== undefined) {
      clearErrors();
      $('settings-status').textContent = m.imported;
      setBusy(false);
    } else if (m.restored) {
      setBusy(false);
    } else if (m.texts) {
      started = true;
      T = m.texts;
      document.documentElement.lang = m.japanese ? 'ja' : 'en';
      for (const e of document.querySelectorAll('[data-text]')) e.textContent = T[e.dataset.text];
      $('memory-limit').textContent = say('WebMemoryLimit', String(m.memoryLimit));
      if (!restarted) $('status').textContent = T.WebReady;
      setBusy(false);
    }
  } else if (m.type === 'files') {
    for (const file of m.files) showFile(file);
  } else if (m.type === 'roll') {
    showRoll(m);
  } else if (m.type === 'notes') {
    notesCame(m);
  } else if (m.type === 'zip') {
    showZip(m);
  } else if (m.type === 'dropDone') {
    dropDone(m);
  } else if (m.type === 'failed') {
    stopped(m.what);
  }
}

// ---- wiring ----

setBusy(true);

$('file-input').addEventListener('change', (e) => {
  convert(e.target.files);
  e.target.value = '';
});
const zone = $('drop-zone');
for (const type of ['dragenter', 'dragover']) {
  zone.addEventListener(type, (e) => {
    e.preventDefault();
    zone.classList.add('over');
  });
}
zone.addEventListener('dragleave', () => zone.classList.remove('over'));
zone.addEventListener('drop', (e) => {
  e.preventDefault();
  zone.classList.remove('over');
  convert(e.dataTransfer.files);
});
// A file dropped beside the zone is not opened by the browser instead.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());

$('defaults').addEventListener('click', () => {
  setBusy(true);
  clearErrors();
  $('settings-status').textContent = T.WebRestored;
  request({type: 'defaults'});
});
$('import').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  e.target.value = '';
  if (!file) return;
  // The most an imported settings file may hold, as on the command line: a
  // larger one is refused before it is read.
  if (file.size > facts.iniLimit) {
    $('settings-status').textContent = say('WebIniTooLarge', file.name, facts.iniLimitText);
    return;
  }
  setBusy(true);
  const bytes = await file.arrayBuffer();
  request({type: 'import', ini: bytes, name: file.name}, [bytes]);
});

startWorker(stored());

// Served from a host, the page keeps itself for offline use and installs
// as an app (sw.js beside it); from file:// it works as it is.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
  navigator.serviceWorker.register('sw.js').catch(() => {
    // Not kept: the page still works while it is open.
  });
}
