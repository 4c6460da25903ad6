// What the script-level test games add to the sample's adapter: check() prints the PASS/FAIL
// lines the runner reads. run_game.py appends this to samples/hello's jsb-builtin.js and puts
// the result in the writable "update/" folder, so it also proves that folder comes first.

// check(condition, name): one PASS or FAIL line per check.
this.check = function (condition, name) {
    console.log((condition ? 'PASS ' : 'FAIL ') + name);
};
this.probeSource = 'update';

// expectLog(name, pattern, f): calls f and returns its result; what the engine prints meanwhile
// (its error reports; the scripts' own console lines aside) must match the regular expression
// source `pattern` as a whole, which run_game.py checks.
this.expectLog = function (name, pattern, f) {
    console.log('LOG-BEGIN ' + JSON.stringify(name));
    try {
        return f();
    } finally {
        console.log('LOG-END ' + JSON.stringify([name, pattern]));
    }
};
