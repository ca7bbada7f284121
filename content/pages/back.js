'use strict';
// Opened by the game in a tab of its own: back closes it. The desktop game
// opens these pages from its files, where the tab is the player's to close.
if (location.protocol === 'file:') document.getElementById('back').style.display = 'none';
document.getElementById('back').addEventListener('click', function (e) {
  if (window.opener || history.length <= 1) { window.close(); }
});
