var a = requireModule('cycle/a');
exports.name = 'b';
exports.aAsItStood = a;
exports.aWasPartial = a.partial === true && a.name === undefined;
