exports.me = requireModule('cycle/self');
exports.done = true;
