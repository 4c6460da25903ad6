// Loaded by page.html from the game's folder.
window.besideLoaded = true;
