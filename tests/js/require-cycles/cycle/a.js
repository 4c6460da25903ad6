exports.partial = true;
var b = requireModule('cycle/b');
exports.name = 'a';
exports.sawB = b.name;
exports.b = b;
