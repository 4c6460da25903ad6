window.probeFrom = 'root';
