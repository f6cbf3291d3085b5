// The page's worker: holds the module (createQuilmo, from quilmo_web.js,
// which the page puts in front of this script) and does everything that
// takes time, so that the page never waits. The page sends
//   {type: 'start', lang, ini, memoryLimit}
//                                     ini: the stored quilmo.ini's bytes or null;
//                                     memoryLimit: MiB below the module's own, or 0
//   {type: 'set', assignment}         "SECTION.KEY=VALUE", as --set takes it
//   {type: 'defaults'}                every setting as a start without a file
//   {type: 'import', ini, name}       the bytes of a quilmo.ini, its name
//   {type: 'files', files}            [{name, file}], some files of the next drop:
//                                     the File objects, read here, off the page's thread
//   {type: 'convert'}                 converts the files given since the last drop
//   {type: 'zip'}                     the ZIP of the last drop's songs
//   {type: 'roll', id, from, to, width, view}
//                                     the roll of the last drop's file id, of the
//                                     seconds from .. to (to -1: the end), width
//                                     pixels wide (0: the roll's own)
//   {type: 'notes', id}               the notes of the last drop's file id, input
//                                     and converted, for the player
//   {type: 'time', bytes, rounds}     the benchmark's timing of a conversion
// and receives 'settings' after each of the first four (the start's with the
// page's texts and the module's facts, quilmo_facts), 'files' with the
// files of a drop done since the last (each with its song as a Blob, which travels to the page
// without a copy, and an id for its roll), then 'dropDone' (zip: whether
// a ZIP of its songs can be asked for), 'zip', 'notes' (the song's notes
// as quilmo_notes gives them, or null), 'roll' (the
// picture as a Blob, or the reason there is none) and 'timed'; 'failed' when the
// module stopped, after which the page starts a fresh worker. Messages are
// taken one at a time, in order, each once the one before has ended.
/* global createQuilmo, fflate, quilmoApi */
'use strict';

const kIni = '/settings/quilmo.ini';
let quilmo = null;
// The module's C functions (quilmoApi, made from web/c_api.def) and the
// facts of the C++ the page needs (quilmo_facts).
let api = null;
let facts = null;
let drops = 0;
let settingRows = [];
let currentFiles = [];  // the last drop's songs, for its ZIP
let given = [];  // the files of the next drop
// How often, in milliseconds, the files done go to the page.
const kSendEvery = 16;
// The dropped bytes of the last drop's converted songs, by the id of their
// roll, as long as the drop is the last.
let rollInputs = [];

function exists(path) {
  try {
    quilmo.FS.stat(path);
    return true;
  } catch (e) {
    return false;
  }
}

function removeTree(path) {
  for (const name of quilmo.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (quilmo.FS.isDir(quilmo.FS.stat(child).mode)) {
      removeTree(child);
    } else {
      quilmo.FS.unlink(child);
    }
  }
  quilmo.FS.rmdir(path);
}

// Every setting as the module describes it, and the settings file's text as
// a save writes it (kept by the page in its storage, and its export).
function postSettings(extra) {
  api.quilmo_save(kIni);
  settingRows = [];
  api.quilmo_describe();
  const ini = exists(kIni) ? quilmo.FS.readFile(kIni) : new Uint8Array(0);
  postMessage(Object.assign({type: 'settings', rows: settingRows, ini: ini}, extra || {}));
}

// A start from the settings file at kIni (or none), as the window program
// starts: the result says whether the file was read. An import changes
// the settings only when it holds some.
function startFrom(bytes, importing) {
  if (exists(kIni)) quilmo.FS.unlink(kIni);
  if (bytes) quilmo.FS.writeFile(kIni, bytes, {canOwn: true});
  return api.quilmo_start(kIni, importing ? 1 : 0);
}

// One drop: the files in a folder of their own, named as the user's files
// are; the second file of a name goes into a sub-folder "2", the third into
// "3", ..., where a number that is itself the name of a dropped file is
// passed over, so that no folder takes a file's place. A file the page
// could not read is left out of the folder, so that the job says it cannot
// open it. The module takes the dropped bytes as they are, without a copy.
async function convert() {
  const taken = given;
  given = [];
  // A file that cannot be read (a folder, one removed meanwhile) goes in
  // without bytes: the job then says it cannot open it.
  const files = await Promise.all(taken.map(async (f) => ({
    name: f.name, bytes: await f.file.arrayBuffer().catch(() => null),
  })));
  const dir = '/drop' + ++drops;
  quilmo.FS.mkdir(dir);
  quilmo.FS.chdir(dir);
  const dropped = new Set(files.map((f) => f.name));
  const folders = [];  // "2", "3", ... without the dropped names
  let nextFolder = 2;
  const seen = new Map();
  const names = [];
  for (const file of files) {
    const n = (seen.get(file.name) || 0) + 1;
    seen.set(file.name, n);
    let path = file.name;
    if (n > 1) {
      while (folders.length < n - 1) {
        const k = String(nextFolder++);
        if (!dropped.has(k)) folders.push(k);
      }
      const folder = folders[n - 2];
      if (!exists(folder)) quilmo.FS.mkdir(folder);
      path = folder + '/' + file.name;
    }
    if (file.bytes) quilmo.FS.writeFile(path, new Uint8Array(file.bytes), {canOwn: true});
    names.push(path);
  }
  currentFiles = [];
  rollInputs = [];
  const droppedBytes = new Map(names.map((n, i) => [n, files[i].bytes]));
  let done = 0;
  // The files done go to the page a frame's worth at a time.
  let finished = [];
  let sent = performance.now();
  const send = () => {
    if (finished.length) postMessage({type: 'files', files: finished});
    finished = [];
    sent = performance.now();
  };
  quilmo.quilmoFileDone = (result) => {
    let bytes = null;
    if (result.converted) {
      bytes = quilmo.FS.readFile(result.output);
      quilmo.FS.unlink(result.output);
      currentFiles.push({name: result.output, bytes: bytes});
    }
    done += 1;
    let rollId = -1;
    if (result.converted && droppedBytes.get(result.input)) {
      rollId = rollInputs.length;
      rollInputs.push({name: result.input, bytes: droppedBytes.get(result.input)});
    }
    finished.push(Object.assign({}, result, {
      done: done, total: names.length, rollId: rollId,
      bytes: bytes && new Blob([bytes], {type: 'audio/midi'}),
    }));
    if (performance.now() - sent > kSendEvery) send();
  };
  for (const name of names) api.quilmo_drop(name);
  api.quilmo_convert_drop();
  send();
  quilmo.FS.chdir('/');
  removeTree(dir);
  // TopName carries the next number on: stored as every change is.
  postSettings({dropped: true});
  postMessage({type: 'dropDone', status: api.quilmo_drop_status(),
               zip: currentFiles.length > 1});
}

let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => take(event.data));
};

async function take(m) {
  try {
    if (m.type === 'start') {
      quilmo = await createQuilmo({
        preRun: [(module) => { module.ENV.LANG = m.lang; }],
      });
      api = quilmoApi(quilmo);
      facts = JSON.parse(api.quilmo_facts());
      quilmo.quilmoSetting = (row) => settingRows.push(row);
      const texts = {};
      quilmo.quilmoText = (id, text) => { texts[id] = text; };
      api.quilmo_texts();
      quilmo.FS.mkdir('/settings');
      const memoryLimit = api.quilmo_memory_limit(m.memoryLimit || 0);
      startFrom(m.ini, false);
      postSettings({japanese: api.quilmo_japanese() === 1, texts: texts, facts: facts,
                    memoryLimit: memoryLimit});
    } else if (m.type === 'set') {
      const error = api.quilmo_set(m.assignment);
      postSettings({error: error, assignment: m.assignment});
    } else if (m.type === 'defaults') {
      startFrom(null, false);
      postSettings({restored: true});
    } else if (m.type === 'import') {
      // Whole or not at all: a file that memory could not hold, that cannot
      // be read or that holds no settings leaves the settings and their
      // file as they were.
      const before = exists(kIni) ? quilmo.FS.readFile(kIni) : null;
      const state = startFrom(new Uint8Array(m.ini), true);
      if (state !== facts.startRead) {
        if (exists(kIni)) quilmo.FS.unlink(kIni);
        if (before) quilmo.FS.writeFile(kIni, before, {canOwn: true});
      }
      postSettings({imported: api.quilmo_import_note(state, m.name)});
    } else if (m.type === 'files') {
      given.push(...m.files);
    } else if (m.type === 'convert') {
      await convert();
    } else if (m.type === 'zip') {
      // The ZIP of the last drop's songs, made when the user asks for it.
      const entries = {};
      for (const f of currentFiles) entries[f.name] = [f.bytes, {level: 6}];
      postMessage({type: 'zip', zip: new Blob([fflate.zipSync(entries)], {type: 'application/zip'})});
    } else if (m.type === 'roll') {
      const song = rollInputs[m.id];
      let answer = {roll: '', rollNote: ''};
      if (song) {
        quilmo.quilmoRoll = (r) => { answer = r; };
        quilmo.FS.writeFile('/roll.mid', new Uint8Array(song.bytes));
        api.quilmo_roll('/roll.mid', song.name, m.from || 0, m.to === undefined ? -1 : m.to, m.width || 0);
        quilmo.FS.unlink('/roll.mid');
      }
      postMessage({type: 'roll', id: m.id, view: m.view, length: answer.length, from: m.from,
                   to: m.to, rollNote: answer.rollNote,
                   roll: answer.roll ? new Blob([answer.roll], {type: 'image/svg+xml'}) : null});
    } else if (m.type === 'notes') {
      const song = rollInputs[m.id];
      let notes = null;
      if (song) {
        quilmo.FS.writeFile('/notes.mid', new Uint8Array(song.bytes));
        const text = api.quilmo_notes('/notes.mid');
        quilmo.FS.unlink('/notes.mid');
        if (text) notes = JSON.parse(text);
      }
      postMessage({type: 'notes', id: m.id, notes: notes});
    } else if (m.type === 'time') {
      // The benchmark (bench/web_bench.py): the least time of rounds
      // conversions of one song in memory, in milliseconds.
      quilmo.FS.writeFile('/timed.mid', new Uint8Array(m.bytes));
      const ms = api.quilmo_time_conversion('/timed.mid', m.rounds);
      quilmo.FS.unlink('/timed.mid');
      postMessage({type: 'timed', ms: ms});
    }
  } catch (e) {
    postMessage({type: 'failed', what: String(e && e.message || e)});
  }
}
