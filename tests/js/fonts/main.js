// jsb.loadFont under the program's own fontconfig: a font file shipped with the game becomes a
// family scripts can name, once; a missing one gives null.
(function () {
    var family = jsb.loadFont('GameFace', "url('fonts/testface.ttf')");
    check(family === 'Pellum Test Face', 'the shipped font is registered as its family (' + family + ')');
    check(jsb.loadFont('GameFace', "url('fonts/testface.ttf')") === family, 'asking again gives the same family');
    check(jsb.loadFont('Missing', "url('fonts/none.ttf')") === null, 'a missing font gives null');
    // Megabyte sources: the path is found (or not) at once, never by recursing per character.
    var blanks = ' '.repeat(1 << 20);
    check(jsb.loadFont('Padded', "url('" + blanks + "fonts/padded-none.ttf" + blanks + "')") === null,
          'a path padded with a megabyte of blanks is read (and is missing)');
    check(jsb.loadFont('Unclosed', "url('" + 'a'.repeat(1 << 20)) === null, 'an unclosed megabyte path gives null');
    check(jsb.loadFont('Starts', "url('".repeat(200000)) === null, 'a megabyte of url( starts gives null');
    console.log('PASS fonts done');
})();
