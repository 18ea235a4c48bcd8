// A page opened as a file runs no modules: this classic script says what to do instead.
'use strict';
if (location.protocol === 'file:') {
    document.addEventListener('DOMContentLoaded', () => {
        document.getElementById('needs-server').hidden = false;
    });
}
