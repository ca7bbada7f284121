// The names of what the page keeps in the browser's storage, written once:
// the page hands the game's store its prefix from here, the recorder and the
// browser tests take theirs. Players' progress is kept under these names, so
// they stay as they are. The build writes this file above app.js; the tests
// require() it.
'use strict';
var farmStoreNames = (function () {
  // A store's items are "<its data folder>/<key>": the page's data folders
  // are "farm" (free play) and "scenario" (a scenario run's own store).
  var prefix = function (folder) { return folder + '/'; };
  var recording = 'farm-recording';
  return {
    game: 'farm',
    scenario: 'scenario',
    prefix: prefix,
    item: function (folder, key) { return prefix(folder) + key; },
    // ?record: the session so far, and the one before this page was loaded.
    recordingNow: prefix(recording) + 'current',
    recordingLast: prefix(recording) + 'last'
  };
})();
if (typeof module !== 'undefined') module.exports = farmStoreNames;
