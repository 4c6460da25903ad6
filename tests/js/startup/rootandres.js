window.rootAndResFrom = 'root';
