# The longest cases of the conversion tests, started first (see
# velmora_set_test_cost): about as long as they take at one job per core.
velmora_set_test_cost(conversion_test_GsEngine "Shards/.*" 14)
velmora_set_test_cost(conversion_test_GsEngine "Ways/.*" 10)
velmora_set_test_cost(conversion_test_PdfCrypt "BothEngines/.*" 14)
velmora_set_test_cost(conversion_test_GsIsolation "Attacks/.*/endlos|GsIsolation\\.Random.*" 10)
velmora_set_test_cost(conversion_test_PdfPasswords "PdfPasswords\\.EntriesFollow.*" 10)
