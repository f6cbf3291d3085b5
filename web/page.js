// The page: the drop zone, the results and the settings form. Everything the
// conversion says (result lines, messages, reports, rolls, the settings'
// labels, ranges and refusals) comes from the module through the worker;
// the page's own texts are only those of its buttons and headings.
'use strict';

const kTexts = {
  en: {
    intro: 'Converts multi-track Standard MIDI Files into single-track, single-channel ones, ' +
        'on this computer: the files never leave it.',
    dropHeading: 'Convert',
    dropHint: 'Drop MIDI files here, or',
    pick: 'Choose files…',
    progress: 'Converting',
    results: 'Results',
    zip: 'Download every converted file (ZIP)',
    download: 'Download ',
    report: 'Report',
    roll: 'Before and after (piano roll)',
    rollAlt: 'Piano roll of ',
    settingsHeading: 'Settings',
    dialog0: 'Output settings',
    dialog1: 'Conversion settings',
    dialog2: 'Volume settings',
    defaults: 'Restore defaults',
    export: 'Export quilmo.ini',
    import: 'Import quilmo.ini…',
    imported: 'Settings read from ',
    importUtf16: ' is UTF-16 text, which is not read here: the defaults are used',
    importUnread: ' could not be read: the defaults are used',
    restored: 'Every setting is back to its default.',
    busy: 'Converting: wait for the files before to finish.',
    done: (c, t) => c + ' of ' + t + ' converted.',
    sameNames: 'Every output name was its input\'s own, so nothing was converted: give the ' +
        'output settings a secondary name (.fem), a text added at the head or an output ' +
        'directory.',
    failed: 'The converter stopped: ',
    loading: 'Loading the converter…',
    ready: 'Ready.',
  },
  ja: {
    intro: 'マルチトラックのスタンダードMIDIファイルを 1 トラック 1 チャンネルに変換します。' +
        '変換はこのコンピューターの中だけで行い、ファイルはどこにも送りません。',
    dropHeading: '変換',
    dropHint: 'MIDI ファイルをここにドロップするか、',
    pick: 'ファイルを選ぶ…',
    progress: '変換中',
    results: '結果',
    zip: '変換したファイルをまとめてダウンロード (ZIP)',
    download: 'ダウンロード: ',
    report: 'レポート',
    roll: '変換前と変換後 (ピアノロール)',
    rollAlt: 'ピアノロール: ',
    settingsHeading: '設定',
    dialog0: '出力設定',
    dialog1: '変換設定',
    dialog2: '音量設定',
    defaults: '初期設定に戻す',
    export: 'quilmo.ini を書き出す',
    import: 'quilmo.ini を読み込む…',
    imported: '設定を読み込みました: ',
    importUtf16: ' は UTF-16 のため読めません: 初期設定を使います',
    importUnread: ' が読めません: 初期設定を使います',
    restored: 'すべての設定を初期値に戻しました。',
    busy: '変換中です。前のファイルが終わるまでお待ちください。',
    done: (c, t) => t + ' ファイル中 ' + c + ' ファイルを変換しました。',
    sameNames: 'すべての出力名が入力と同じため、何も変換しませんでした。出力設定で' +
        'セカンダリ名 (.fem)、先頭追加文字か出力ディレクトリ名を指定してください。',
    failed: '変換が止まりました: ',
    loading: '変換器を読み込んでいます…',
    ready: '準備ができました。',
  },
};

const japanese = /^ja\b/i.test(navigator.language || '');
const T = japanese ? kTexts.ja : kTexts.en;
const kStorageKey = 'quilmo.ini';

const $ = (id) => document.getElementById(id);
let busy = true;
let urls = [];        // object URLs of the shown results, released with them
let exportUrl = null;
let importName = '';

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

const kInteger = 1;
const kText = 2;
const kCheck = 3;
const kSorts = ['SortNul', 'SortUp', 'SortDwn'];

function controlId(row) { return 'set-' + row.section + '-' + row.key; }

// Requests whose settings have not come back yet; the form is busy meanwhile.
let pending = 0;
function request(message, transfer) {
  pending += 1;
  $('settings').setAttribute('aria-busy', 'true');
  worker.postMessage(message, transfer || []);
}

function send(row, value) {
  request({type: 'set', assignment: row.section + '.' + row.key + '=' + value});
}

function buildRow(row) {
  const id = controlId(row);
  const box = element('div', {class: 'setting'});
  // What a box or a radio button takes goes without saying.
  const hint = element('span', {class: 'hint', id: id + '-hint'},
      row.kind === kCheck ? row.what : row.takes + ' — ' + row.what);
  const error = element('span', {class: 'error', id: id + '-error', role: 'alert'});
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
    if (/^CH\d\d$/.test(row.key)) box.classList.add('channel');
    box.append(input, element('label', {for: id}, row.label));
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
    if (row.key === 'SecName') input.setAttribute('list', 'secname-choices');
    input.addEventListener('change', () => send(row, input.value));
    const label = element('label', {for: id}, row.label + (row.unit ? ' (' + row.unit + ')' : ''));
    box.append(label, input);
  }
  input.setAttribute('aria-describedby', id + '-hint ' + id + '-error');
  box.append(hint, error);
  return box;
}

let built = false;

function showSettings(m) {
  if (!built) {
    const list = element('datalist', {id: 'secname-choices'});
    for (const choice of ['.mid', '.fem']) list.append(element('option', {value: choice}));
    $('dialog-0').append(list);
    for (const row of m.rows) $('dialog-' + row.dialog).append(buildRow(row));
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

// Files of the drop whose output name was their input's own.
let sameNames = 0;

function showFile(m) {
  if (!m.converted && m.input === m.output) sameNames += 1;
  const item = element('li', {class: m.converted ? 'converted' : 'refused'});
  item.append(element('p', {class: 'line'}, m.line.trimEnd()));
  if (m.messages) item.append(element('p', {class: 'messages'}, m.messages.trimEnd()));
  if (m.converted) {
    const link = element('a', {
      download: baseName(m.output),
      href: objectUrl([m.bytes], 'audio/midi'),
      class: 'download',
      'data-output': m.output,
    }, T.download + m.output);
    const p = element('p');
    p.append(link);
    item.append(p);
    const report = element('details', {class: 'report'});
    report.append(element('summary', {}, T.report), element('pre', {}, m.report));
    const roll = element('details', {class: 'roll'});
    if (m.total <= 3) roll.open = true;
    roll.append(element('summary', {}, T.roll));
    if (m.roll) {
      roll.append(element('img', {
        src: objectUrl([m.roll], 'image/svg+xml'),
        alt: T.rollAlt + m.input + ' → ' + m.output,
      }));
    } else {
      roll.append(element('p', {class: 'messages'}, m.rollNote));  // too much to draw
    }
    item.append(report, roll);
  }
  $('results').append(item);
  $('progress').max = m.total;
  $('progress').value = m.done;
  $('progress-count').textContent = m.done + ' / ' + m.total;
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
    $('status').textContent = T.busy;
    return;
  }
  setBusy(true);
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  $('results').replaceChildren();
  $('results-heading').hidden = false;
  $('zip-box').hidden = true;
  $('progress-box').hidden = files.length < 2;
  $('progress').max = files.length;
  $('progress').value = 0;
  $('progress-count').textContent = '0 / ' + files.length;
  $('status').textContent = '';
  sameNames = 0;
  // A file that cannot be read (a folder, one removed meanwhile) goes in
  // without bytes: the job then says it cannot open it.
  const items = await Promise.all(files.map(async (f) => ({
    name: f.name,
    bytes: await f.arrayBuffer().catch(() => null),
  })));
  worker.postMessage({type: 'convert', files: items}, items.filter((i) => i.bytes).map((i) => i.bytes));
}

// ---- the worker ----

const workerSource = $('worker-source').textContent;
const worker = new Worker(URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'})));

worker.onmessage = (event) => {
  const m = event.data;
  if (m.type === 'settings') {
    showSettings(m);
    if (!m.dropped) pending = Math.max(0, pending - 1);
    if (pending === 0) $('settings').setAttribute('aria-busy', 'false');
    if (m.imported !== undefined) {
      clearErrors();
      $('settings-status').textContent = m.imported === 0 ? T.imported + importName :
          importName + (m.imported === 3 ? T.importUtf16 : T.importUnread);
      setBusy(false);
    } else if (m.restored) {
      setBusy(false);
    } else if (m.japanese !== undefined) {
      $('status').textContent = T.ready;
      setBusy(false);
    }
  } else if (m.type === 'file') {
    showFile(m);
  } else if (m.type === 'dropDone') {
    if (m.zip) {
      $('zip-link').href = objectUrl([m.zip], 'application/zip');
      $('zip-box').hidden = false;
    }
    $('status').textContent = T.done(m.converted, m.total) +
        (sameNames === m.total ? ' ' + T.sameNames : '');
    setBusy(false);
  } else if (m.type === 'failed') {
    $('status').textContent = T.failed + m.what;
    setBusy(false);
  }
};

// ---- wiring ----

document.documentElement.lang = japanese ? 'ja' : 'en';
for (const e of document.querySelectorAll('[data-text]')) e.textContent = T[e.dataset.text];
$('status').textContent = T.loading;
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
  $('settings-status').textContent = T.restored;
  request({type: 'defaults'});
});
$('import').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  e.target.value = '';
  if (!file) return;
  setBusy(true);
  importName = file.name;
  const bytes = await file.arrayBuffer();
  request({type: 'import', ini: bytes}, [bytes]);
});

request({
  type: 'start',
  lang: japanese ? 'ja_JP.UTF-8' : 'en_US.UTF-8',
  ini: stored(),
});
