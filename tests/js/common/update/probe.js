// Exists in update/, the game root and gameres/: update/ must win.
window.probeFrom = 'update';
