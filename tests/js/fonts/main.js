// jsb.loadFont under the program's own fontconfig: a font file shipped with the game becomes a
// family scripts can name, once; a missing one gives null.
(function () {
    var family = jsb.loadFont('GameFace', "url('fonts/testface.ttf')");
    check(family === 'Pellum Test Face', 'the shipped font is registered as its family (' + family + ')');
    check(jsb.loadFont('GameFace', "url('fonts/testface.ttf')") === family, 'asking again gives the same family');
    check(jsb.loadFont('Missing', "url('fonts/none.ttf')") === null, 'a missing font gives null');
    console.log('PASS fonts done');
})();
