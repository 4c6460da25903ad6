window.probeFrom = 'gameres';
