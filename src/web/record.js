// index.html?record: the session is recorded as a scenario (farm --record, in
// the page's own file system), kept in the page's storage as it grows so a
// session that crashed the page can still be saved after a reload, and handed
// over as a file from a small control at the page's top edge. Nothing here
// runs, and nothing is stored, without ?record.
'use strict';
(function () {
  var FILE = '/record/session.scn';
  // Apart from the game's progress, which a recording never touches.
  var CURRENT = farmStoreNames.recordingNow, LAST = farmStoreNames.recordingLast;
  var storage = null;
  try { storage = window.localStorage; } catch (e) {}

  var rec = window.farmRecord = {
    saveOnLeave: false,
    kept: true,  // false once the page's storage refused the recording (too long)
    // The command line's part: the recorder writes FILE line by line.
    args: function () { return ['--record', FILE]; },
    preRun: function () { FS.mkdir('/record'); },
    // The file so far and the lines that end it at this frame.
    text: function () {
      if (!window.Module || !Module.calledRun) return null;
      var text;
      try { text = FS.readFile(FILE, { encoding: 'utf8' }); } catch (e) { return null; }
      return text + Module.ccall('farm_recording_end', 'string', [], []);
    },
    keep: function () {
      var text = rec.text();
      if (text === null || !storage) return;
      try {
        storage.setItem(CURRENT, text);
        rec.kept = true;
      } catch (e) {
        rec.kept = false;  // full: the file can still be saved from this page
      }
      draw();
    },
    download: function (text, when) {
      var name = 'farm-recording-' + stamp(when || new Date()) + '.scn';
      var url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      var a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      return name;
    }
  };

  function stamp(d) {
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + '-' +
           two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
  }

  // The last session's recording, from before this page was loaded.
  var last = null;
  if (storage) {
    try {
      var prev = storage.getItem(CURRENT);
      if (prev !== null) {
        storage.setItem(LAST, prev);
        storage.removeItem(CURRENT);
      }
      last = storage.getItem(LAST);
    } catch (e) {}
  }

  // The control: a small tab at the page's left edge, below the middle, clear of
  // the banners, the HUD and the driving controls; a tap opens it.
  var style = document.createElement('style');
  style.textContent =
    '#rec { position: fixed; left: 0; top: 62%; transform: translateY(-50%); z-index: 5;' +
    ' font: 600 12px/1 sans-serif; color: #fff; background: rgba(0,0,0,0.4);' +
    ' border-radius: 0 10px 10px 0; padding: 6px 6px 6px 4px; display: flex; gap: 8px; align-items: center;' +
    ' touch-action: manipulation; }' +
    '#rec .dot { width: 9px; height: 9px; border-radius: 50%; background: #e33; }' +
    '#rec #rec-open { font: 700 10px/1 sans-serif; writing-mode: vertical-rl; padding: 6px 3px;' +
    ' background: none; }' +
    '#rec button { font: inherit; color: #fff; background: rgba(255,255,255,0.18); border: 0;' +
    ' border-radius: 6px; padding: 6px 8px; }' +
    '#rec label { display: flex; gap: 4px; align-items: center; }' +
    '#rec .more { display: none; flex-direction: column; gap: 6px; align-items: stretch; }' +
    '#rec.open .more { display: flex; }';
  document.head.appendChild(style);
  var box = document.createElement('div');
  box.id = 'rec';
  box.innerHTML = '<span class="dot"></span><button id="rec-open" aria-label="Recording">REC</button>' +
    '<span class="more"><button id="rec-save">Save recording</button>' +
    '<button id="rec-last" hidden>Save last session</button>' +
    '<label><input type="checkbox" id="rec-leave">on leaving</label><span id="rec-note"></span></span>';
  // Taps on the control are the control's: none reaches the game.
  ['pointerdown', 'pointerup', 'touchstart', 'touchend', 'mousedown', 'mouseup'].forEach(function (t) {
    box.addEventListener(t, function (ev) { ev.stopPropagation(); });
  });
  function draw() {
    var note = document.getElementById('rec-note');
    if (note) note.textContent = rec.kept ? '' : 'too long to keep across a reload';
  }
  function mount() {
    document.body.appendChild(box);
    document.getElementById('rec-open').onclick = function () { box.classList.toggle('open'); };
    document.getElementById('rec-save').onclick = function () {
      var text = rec.text();
      if (text !== null) rec.download(text);
    };
    var lastButton = document.getElementById('rec-last');
    if (last !== null) {
      lastButton.hidden = false;
      lastButton.onclick = function () { rec.download(last); };
    }
    document.getElementById('rec-leave').onchange = function (ev) { rec.saveOnLeave = ev.target.checked; };
  }
  if (document.body) mount();
  else document.addEventListener('DOMContentLoaded', mount);

  // Kept as it grows and whenever the page may be going away; saved as a
  // file on leaving when the player asked for it.
  setInterval(rec.keep, 2000);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') rec.keep();
  });
  window.addEventListener('pagehide', function () {
    rec.keep();
    if (!rec.saveOnLeave) return;
    var text = rec.text();
    if (text !== null) rec.download(text);
  });
})();
