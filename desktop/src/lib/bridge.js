// Defines the host bridge for the page: __NIMBREL_HOST__.core.invoke(command, args)
// resolves with the command's result or rejects with the host's error text.
(function () {
  'use strict';
  if (window !== window.top || window.__NIMBREL_HOST_INTERNALS__) return;
  var transport = window.qt && window.qt.webChannelTransport;
  if (!transport) return;
  // window.qt stays: the engine delivers the host's replies through it.

  var QWebChannel = (function () {
    var module = { exports: {} };
    /*QWEBCHANNEL_JS*/
    return module.exports.QWebChannel || QWebChannel;
  })();

  // Calls waiting for their reply, by number: the host may answer out of order.
  var pending = {};
  var nextCall = 1;

  var host = new Promise(function (resolve) {
    new QWebChannel(transport, function (channel) {
      var bridge = channel.objects.nimbrelHost;
      bridge.replied.connect(function (call, text) {
        var waiting = pending[call];
        if (!waiting) return;
        delete pending[call];
        var reply = JSON.parse(text);
        if (reply.ok) waiting.resolve(reply.value);
        else waiting.reject(reply.error);
      });
      resolve(bridge);
    });
  });

  function invoke(command, args) {
    var payload;
    try {
      payload = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return host.then(function (bridge) {
      return new Promise(function (resolve, reject) {
        var call = nextCall++;
        pending[call] = { resolve: resolve, reject: reject };
        bridge.invoke(call, String(command), payload);
      });
    });
  }

  var core = Object.freeze({ invoke: invoke });
  Object.defineProperty(window, '__NIMBREL_HOST_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false,
  });
  Object.defineProperty(window, '__NIMBREL_HOST__', {
    value: Object.freeze({ core: core }),
    enumerable: false,
  });
})();
