// Periods, frequencies and the per-tick modulations (vibrato, tremolo,
// tremor, instrument auto-vibrato). Linear periods: 7680 for note 0, 64 per
// semitone, 4608 = 8363 Hz. Classic periods: 13.375 x 2^((132 - n) / 12),
// frequency 14317056 / period for an XM; a MOD is tuned to the Amiga's PAL
// clock, 3546895 / (period / 4), 8287 Hz at 1712 (the MOD's 428).
#include "music/replay/replay.h"

#include <cmath>

// trunc(|sin(2 pi p / 64)| x 256) with pi = 3.141592, by p & 31.
const uint8_t vibratoSine[32] = {
    0,   25,  49,  74,  97,  120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 254,
    255, 254, 251, 244, 236, 225, 212, 197, 181, 162, 142, 120, 97,  74,  49,  25,
};

namespace {

// 2^(r / 768) for r = 0..767 as std::pow(2.0, r / 768.0) gives them, written
// out so that the tick needs no pow: a linear period's frequency is 8363 x
// 2^(n / 768), and for every n whose frequency is below the mixer's limit
// (and beyond) trunc(8363 x ldexp(table[r], q)), n = 768q + r, is the same
// integer as trunc(8363 x pow(2, n / 768.0)) (tests check both claims).
constexpr double exp2Of768ths[12 * linearPeriodsPerSemitone] = {
    0x1p+0, 0x1.003b2cddcab15p+0, 0x1.007667694b7b1p+0, 0x1.00b1afa5abcbfp+0,
    0x1.00ed059615cdap+0, 0x1.0128693db4655p+0, 0x1.0163da9fb3335p+0, 0x1.019f59bf3e93fp+0,
    0x1.01dae69f839eep+0, 0x1.02168143b0281p+0, 0x1.025229aef2bf7p+0, 0x1.028ddfe47ab13p+0,
    0x1.02c9a3e778061p+0, 0x1.030575bb1b836p+0, 0x1.0341556296ab4p+0, 0x1.037d42e11bbccp+0,
    0x1.03b93e39ddb43p+0, 0x1.03f54770104bp+0, 0x1.04315e86e7f85p+0, 0x1.046d838199f0cp+0,
    0x1.04a9b6635c26dp+0, 0x1.04e5f72f654b1p+0, 0x1.052245e8eccc2p+0, 0x1.055ea2932ad7p+0,
    0x1.059b0d3158574p+0, 0x1.05d785c6aef71p+0, 0x1.06140c56691f7p+0, 0x1.0650a0e3c1f89p+0,
    0x1.068d4371f569ap+0, 0x1.06c9f40440195p+0, 0x1.0706b29ddf6dep+0, 0x1.07437f42118d3p+0,
    0x1.078059f4155d1p+0, 0x1.07bd42b72a836p+0, 0x1.07fa398e91665p+0, 0x1.08373e7d8b2c5p+0,
    0x1.0874518759bc8p+0, 0x1.08b172af3fbedp+0, 0x1.08eea1f8809cp+0, 0x1.092bdf66607ep+0,
    0x1.09692afc245p+0, 0x1.09a684bd11beap+0, 0x1.09e3ecac6f383p+0, 0x1.0a2162cd83ecdp+0,
    0x1.0a5ee72397ce9p+0, 0x1.0a9c79b1f3919p+0, 0x1.0ada1a7be0ac8p+0, 0x1.0b17c984a9586p+0,
    0x1.0b5586cf9890fp+0, 0x1.0b93525ffa14ep+0, 0x1.0bd12c391a65bp+0, 0x1.0c0f145e46c85p+0,
    0x1.0c4d0ad2cd45p+0, 0x1.0c8b0f99fca79p+0, 0x1.0cc922b7247f7p+0, 0x1.0d07442d95203p+0,
    0x1.0d4574009fa16p+0, 0x1.0d83b23395decp+0, 0x1.0dc1fec9ca789p+0, 0x1.0e0059c690d3dp+0,
    0x1.0e3ec32d3d1a2p+0, 0x1.0e7d3b01243a3p+0, 0x1.0ebbc1459be7ep+0, 0x1.0efa55fdfa9c5p+0,
    0x1.0f38f92d97963p+0, 0x1.0f77aad7cad9ep+0, 0x1.0fb66affed31bp+0, 0x1.0ff539a9582dep+0,
    0x1.103416d76624fp+0, 0x1.1073028d7233ep+0, 0x1.10b1fcced83e3p+0, 0x1.10f1059ef4ee3p+0,
    0x1.11301d0125b51p+0, 0x1.116f42f8c8cb3p+0, 0x1.11ae77893d304p+0, 0x1.11edbab5e2ab6p+0,
    0x1.122d0c8219cb6p+0, 0x1.126c6cf143e6fp+0, 0x1.12abdc06c31ccp+0, 0x1.12eb59c5fa53bp+0,
    0x1.132ae6324d3b1p+0, 0x1.136a814f204abp+0, 0x1.13aa2b1fd8c33p+0, 0x1.13e9e3a7dcae1p+0,
    0x1.1429aaea92dep+0, 0x1.146980eb62eeep+0, 0x1.14a965adb5462p+0, 0x1.14e95934f312ep+0,
    0x1.15295b84864dfp+0, 0x1.15696c9fd9ba5p+0, 0x1.15a98c8a58e51p+0, 0x1.15e9bb477025dp+0,
    0x1.1629f8da8c9e8p+0, 0x1.166a45471c3c2p+0, 0x1.16aaa0908db66p+0, 0x1.16eb0aba50903p+0,
    0x1.172b83c7d517bp+0, 0x1.176c0bbc8c66ap+0, 0x1.17aca29be8625p+0, 0x1.17ed48695bbcp+0,
    0x1.182dfd2859f0ep+0, 0x1.186ec0dc574a8p+0, 0x1.18af9388c8deap+0, 0x1.18f07531248fcp+0,
    0x1.193165d8e10d2p+0, 0x1.1972658375d2fp+0, 0x1.19b374345b2a9p+0, 0x1.19f491ef0a2aap+0,
    0x1.1a35beb6fcb75p+0, 0x1.1a76fa8fad829p+0, 0x1.1ab8457c980c1p+0, 0x1.1af99f8138a1cp+0,
    0x1.1b3b08a10c5fcp+0, 0x1.1b7c80df91308p+0, 0x1.1bbe084045cd4p+0, 0x1.1bff9ec6a9bep+0,
    0x1.1c4144763d59cp+0, 0x1.1c82f95281c6bp+0, 0x1.1cc4bd5ef8fa7p+0, 0x1.1d06909f25ba2p+0,
    0x1.1d4873168b9aap+0, 0x1.1d8a64c8af00dp+0, 0x1.1dcc65b91521bp+0, 0x1.1e0e75eb44027p+0,
    0x1.1e509562c278ep+0, 0x1.1e92c423182b9p+0, 0x1.1ed5022fcd91dp+0, 0x1.1f174f8c6bf41p+0,
    0x1.1f59ac3c7d6cp+0, 0x1.1f9c18438ce4dp+0, 0x1.1fde93a5261b3p+0, 0x1.20211e64d59dep+0,
    0x1.2063b88628cd6p+0, 0x1.20a6620caddcap+0, 0x1.20e91afbf3d0cp+0, 0x1.212be3578a819p+0,
    0x1.216ebb230299cp+0, 0x1.21b1a261ed96cp+0, 0x1.21f49917ddc96p+0, 0x1.22379f486655ap+0,
    0x1.227ab4f71b331p+0, 0x1.22bdda27912d1p+0, 0x1.23010edd5de2ep+0, 0x1.2344531c17c7dp+0,
    0x1.2387a6e756238p+0, 0x1.23cb0a42b1123p+0, 0x1.240e7d31c184bp+0, 0x1.2451ffb82140ap+0,
    0x1.249591d96ae0ep+0, 0x1.24d9339939d58p+0, 0x1.251ce4fb2a63fp+0, 0x1.2560a602d9a76p+0,
    0x1.25a476b3e590ep+0, 0x1.25e85711ece75p+0, 0x1.262c47208f482p+0, 0x1.267046e36d26dp+0,
    0x1.26b4565e27cddp+0, 0x1.26f87594615e3p+0, 0x1.273ca489bcdp+0, 0x1.2780e341ddf29p+0,
    0x1.27c531c0696cap+0, 0x1.2809900904bc7p+0, 0x1.284dfe1f56381p+0, 0x1.28927c07050d7p+0,
    0x1.28d709c3b942fp+0, 0x1.291ba7591bb7p+0, 0x1.296054cad620dp+0, 0x1.29a5121c93103p+0,
    0x1.29e9df51fdee1p+0, 0x1.2a2ebc6ec2fc6p+0, 0x1.2a73a9768f567p+0, 0x1.2ab8a66d10f13p+0,
    0x1.2afdb355f69b2p+0, 0x1.2b42d034effcdp+0, 0x1.2b87fd0dad99p+0, 0x1.2bcd39e3e0ccap+0,
    0x1.2c1286bb3bcf3p+0, 0x1.2c57e39771b2fp+0, 0x1.2c9d507c3665p+0, 0x1.2ce2cd6d3eadcp+0,
    0x1.2d285a6e4030bp+0, 0x1.2d6df782f16cfp+0, 0x1.2db3a4af09bd6p+0, 0x1.2df961f641589p+0,
    0x1.2e3f2f5c51518p+0, 0x1.2e850ce4f3973p+0, 0x1.2ecafa93e2f56p+0, 0x1.2f10f86cdb145p+0,
    0x1.2f57067398795p+0, 0x1.2f9d24abd886bp+0, 0x1.2fe35319597c1p+0, 0x1.302991bfda76bp+0,
    0x1.306fe0a31b715p+0, 0x1.30b63fc6dd44cp+0, 0x1.30fcaf2ee1a7ep+0, 0x1.31432edeeb2fdp+0,
    0x1.3189bedabd504p+0, 0x1.31d05f261c5bap+0, 0x1.32170fc4cd831p+0, 0x1.325dd0ba96d72p+0,
    0x1.32a4a20b3f476p+0, 0x1.32eb83ba8ea32p+0, 0x1.333275cc4d993p+0, 0x1.3379784445b88p+0,
    0x1.33c08b26416ffp+0, 0x1.3407ae760c0edp+0, 0x1.344ee23771c4fp+0, 0x1.3496266e3fa2dp+0,
    0x1.34dd7b1e4399dp+0, 0x1.3524e04b4c7cap+0, 0x1.356c55f929ff1p+0, 0x1.35b3dc2bacb69p+0,
    0x1.35fb72e6a61a7p+0, 0x1.36431a2de883bp+0, 0x1.368ad205472dap+0, 0x1.36d29a709635ep+0,
    0x1.371a7373aa9cbp+0, 0x1.37625d125a44ep+0, 0x1.37aa57507bf48p+0, 0x1.37f26231e754ap+0,
    0x1.383a7dba74f1ap+0, 0x1.3882a9edfe3b9p+0, 0x1.38cae6d05d866p+0, 0x1.391334656e09cp+0,
    0x1.395b92b10be1dp+0, 0x1.39a401b7140efp+0, 0x1.39ec817b64762p+0, 0x1.3a351201dbe16p+0,
    0x1.3a7db34e59ff7p+0, 0x1.3ac66564bf647p+0, 0x1.3b0f2848ed8ap+0, 0x1.3b57fbfec6cf4p+0,
    0x1.3ba0e08a2e794p+0, 0x1.3be9d5ef08b33p+0, 0x1.3c32dc313a8e5p+0, 0x1.3c7bf354aa028p+0,
    0x1.3cc51b5d3dee5p+0, 0x1.3d0e544ede173p+0, 0x1.3d579e2d7329ap+0, 0x1.3da0f8fce6b98p+0,
    0x1.3dea64c123422p+0, 0x1.3e33e17e1426ap+0, 0x1.3e7d6f37a5b1fp+0, 0x1.3ec70df1c5175p+0,
    0x1.3f10bdb060723p+0, 0x1.3f5a7e7766c6cp+0, 0x1.3fa4504ac801cp+0, 0x1.3fee332e74f91p+0,
    0x1.403827265f6bcp+0, 0x1.40822c367a024p+0, 0x1.40cc4262b84eap+0, 0x1.411669af0eccdp+0,
    0x1.4160a21f72e2ap+0, 0x1.41aaebb7dae05p+0, 0x1.41f5467c3e009p+0, 0x1.423fb2709468ap+0,
    0x1.428a2f98d728bp+0, 0x1.42d4bdf9003c1p+0, 0x1.431f5d950a897p+0, 0x1.436a0e70f1e2dp+0,
    0x1.43b4d090b3063p+0, 0x1.43ffa3f84b9d4p+0, 0x1.444a88abba3e1p+0, 0x1.44957eaefe6afp+0,
    0x1.44e086061892dp+0, 0x1.452b9eb50a117p+0, 0x1.4576c8bfd52f9p+0, 0x1.45c2042a7d232p+0,
    0x1.460d50f9060fap+0, 0x1.4658af2f75061p+0, 0x1.46a41ed1d0057p+0, 0x1.46ef9fe41dfadp+0,
    0x1.473b326a66c19p+0, 0x1.4786d668b3237p+0, 0x1.47d28be30cd91p+0, 0x1.481e52dd7e8ap+0,
    0x1.486a2b5c13cdp+0, 0x1.48b61562d9281p+0, 0x1.490210f5dc11p+0, 0x1.494e1e192aed2p+0,
    0x1.499a3cd0d5121p+0, 0x1.49e66d20eac59p+0, 0x1.4a32af0d7d3dep+0, 0x1.4a7f029a9ea1fp+0,
    0x1.4acb67cc62097p+0, 0x1.4b17dea6db7d7p+0, 0x1.4b64672e1ff81p+0, 0x1.4bb1016645654p+0,
    0x1.4bfdad5362a27p+0, 0x1.4c4a6af98f7f4p+0, 0x1.4c973a5ce4bd8p+0, 0x1.4ce41b817c114p+0,
    0x1.4d310e6b70217p+0, 0x1.4d7e131edc87bp+0, 0x1.4dcb299fddd0dp+0, 0x1.4e1851f2917cep+0,
    0x1.4e658c1b15ff8p+0, 0x1.4eb2d81d8abffp+0, 0x1.4f0035fe10198p+0, 0x1.4f4da5c0c75bbp+0,
    0x1.4f9b2769d2ca7p+0, 0x1.4fe8bafd559e2p+0, 0x1.5036607f74042p+0, 0x1.508417f4531eep+0,
    0x1.50d1e16019061p+0, 0x1.511fbcc6ecc6dp+0, 0x1.516daa2cf6642p+0, 0x1.51bba9965ed6dp+0,
    0x1.5209bb07500dfp+0, 0x1.5257de83f4eefp+0, 0x1.52a614107955ep+0, 0x1.52f45bb10a15ap+0,
    0x1.5342b569d4f82p+0, 0x1.5391213f08beap+0, 0x1.53df9f34d521fp+0, 0x1.542e2f4f6ad27p+0,
    0x1.547cd192fb78ap+0, 0x1.54cb8603b9b52p+0, 0x1.551a4ca5d920fp+0, 0x1.5569257d8e4dbp+0,
    0x1.55b8108f0ec5ep+0, 0x1.56070dde910d2p+0, 0x1.56561d704ca04p+0, 0x1.56a53f4879f5cp+0,
    0x1.56f4736b527dap+0, 0x1.5743b9dd10a23p+0, 0x1.579312a1efc7bp+0, 0x1.57e27dbe2c4cfp+0,
    0x1.5831fb36038b5p+0, 0x1.58818b0db3d72p+0, 0x1.58d12d497c7fdp+0, 0x1.5920e1ed9dd02p+0,
    0x1.5970a8fe590e7p+0, 0x1.59c0827ff07ccp+0, 0x1.5a106e76a7593p+0, 0x1.5a606ce6c1de3p+0,
    0x1.5ab07dd485429p+0, 0x1.5b00a14437b9ep+0, 0x1.5b50d73a20748p+0, 0x1.5ba11fba87a03p+0,
    0x1.5bf17ac9b667dp+0, 0x1.5c41e86bf6f41p+0, 0x1.5c9268a5946b7p+0, 0x1.5ce2fb7adaf27p+0,
    0x1.5d33a0f017abep+0, 0x1.5d84590998b93p+0, 0x1.5dd523cbad3a7p+0, 0x1.5e26013aa54ecp+0,
    0x1.5e76f15ad2148p+0, 0x1.5ec7f43085a98p+0, 0x1.5f1909c0132b4p+0, 0x1.5f6a320dceb71p+0,
    0x1.5fbb6d1e0d6a8p+0, 0x1.600cbaf525638p+0, 0x1.605e1b976dc09p+0, 0x1.60af8f093ea1p+0,
    0x1.6101154ef1256p+0, 0x1.6152ae6cdf6f4p+0, 0x1.61a45a6764a21p+0, 0x1.61f61942dce2bp+0,
    0x1.6247eb03a5585p+0, 0x1.6299cfae1c2c1p+0, 0x1.62ebc746a089cp+0, 0x1.633dd1d1929fdp+0,
    0x1.638fef53539fap+0, 0x1.63e21fd045bdbp+0, 0x1.6434634ccc32p+0, 0x1.6486b9cd4b381p+0,
    0x1.64d92356280f6p+0, 0x1.652b9febc8fb7p+0, 0x1.657e2f9295442p+0, 0x1.65d0d24ef536p+0,
    0x1.6623882552225p+0, 0x1.6676511a165f4p+0, 0x1.66c92d31ad48ap+0, 0x1.671c1c70833f6p+0,
    0x1.676f1edb05aa7p+0, 0x1.67c23475a2f6bp+0, 0x1.68155d44ca973p+0, 0x1.6868994ced058p+0,
    0x1.68bbe8927bc1ep+0, 0x1.690f4b19e9538p+0, 0x1.6962c0e7a948cp+0, 0x1.69b64a0030376p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6a5d96236a7e5p+0, 0x1.6ab159370c297p+0, 0x1.6b052fa75173ep+0,
    0x1.6b591978b41c2p+0, 0x1.6bad16afaee95p+0, 0x1.6c012750bdabfp+0, 0x1.6c554b605d3d8p+0,
    0x1.6ca982e30b815p+0, 0x1.6cfdcddd47645p+0, 0x1.6d522c5390ddap+0, 0x1.6da69e4a68ee9p+0,
    0x1.6dfb23c651a2fp+0, 0x1.6e4fbccbce117p+0, 0x1.6ea4695f625b9p+0, 0x1.6ef9298593ae5p+0,
    0x1.6f4dfd42e841fp+0, 0x1.6fa2e49be75a9p+0, 0x1.6ff7df9519484p+0, 0x1.704cee3307673p+0,
    0x1.70a2107a3c202p+0, 0x1.70f7466f42e87p+0, 0x1.714c9016a8428p+0, 0x1.71a1ed74f9bdcp+0,
    0x1.71f75e8ec5f74p+0, 0x1.724ce3689c998p+0, 0x1.72a27c070e5d1p+0, 0x1.72f8286ead08ap+0,
    0x1.734de8a40b713p+0, 0x1.73a3bcabbd7a8p+0, 0x1.73f9a48a58174p+0, 0x1.744fa0447149p+0,
    0x1.74a5afdea020fp+0, 0x1.74fbd35d7cbfdp+0, 0x1.75520ac5a0563p+0, 0x1.75a8561ba524cp+0,
    0x1.75feb564267c9p+0, 0x1.765528a3c0bf4p+0, 0x1.76abafdf115f6p+0, 0x1.77024b1ab6e09p+0,
    0x1.7758fa5b50d7cp+0, 0x1.77afbda57feb6p+0, 0x1.780694fde5d3fp+0, 0x1.785d8069255bep+0,
    0x1.78b47febe25fep+0, 0x1.790b938ac1cf6p+0, 0x1.7962bb4a69acap+0, 0x1.79b9f72f810ccp+0,
    0x1.7a11473eb0187p+0, 0x1.7a68ab7ca00bdp+0, 0x1.7ac023edfb36ep+0, 0x1.7b17b0976cfdbp+0,
    0x1.7b6f517da1d89p+0, 0x1.7bc706a547547p+0, 0x1.7c1ed0130c132p+0, 0x1.7c76adcb9fcb8p+0,
    0x1.7cce9fd3b3498p+0, 0x1.7d26a62ff86fp+0, 0x1.7d7ec0e522338p+0, 0x1.7dd6eff7e4a49p+0,
    0x1.7e2f336cf4e62p+0, 0x1.7e878b490932bp+0, 0x1.7edff790d8db8p+0, 0x1.7f3878491c491p+0,
    0x1.7f910d768cfbp+0, 0x1.7fe9b71de588ap+0, 0x1.80427543e1a12p+0, 0x1.809b47ed3e0bap+0,
    0x1.80f42f1eb8a7cp+0, 0x1.814d2add106d9p+0, 0x1.81a63b2d056e3p+0, 0x1.81ff601358d38p+0,
    0x1.82589994cce13p+0, 0x1.82b1e7b624f41p+0, 0x1.830b4a7c25832p+0, 0x1.8364c1eb941f7p+0,
    0x1.83be4e0937746p+0, 0x1.8417eed9d747dp+0, 0x1.8471a4623c7adp+0, 0x1.84cb6ea731095p+0,
    0x1.85254dad800abp+0, 0x1.857f4179f5b21p+0, 0x1.85d94a115f4e6p+0, 0x1.863367788b4acp+0,
    0x1.868d99b4492edp+0, 0x1.86e7e0c9699eap+0, 0x1.87423cbcbe5b5p+0, 0x1.879cad931a436p+0,
    0x1.87f7335151528p+0, 0x1.8851cdfc38a21p+0, 0x1.88ac7d98a6699p+0, 0x1.8907422b71fecp+0,
    0x1.89621bb973d59p+0, 0x1.89bd0a478580fp+0, 0x1.8a180dda81b2dp+0, 0x1.8a732677443c3p+0,
    0x1.8ace5422aa0dbp+0, 0x1.8b2996e19137dp+0, 0x1.8b84eeb8d8eadp+0, 0x1.8be05bad61778p+0,
    0x1.8c3bddc40c4f3p+0, 0x1.8c977501bc03ep+0, 0x1.8cf3216b5448cp+0, 0x1.8d4ee305b9f25p+0,
    0x1.8daab9d5d2f69p+0, 0x1.8e06a5e0866d9p+0, 0x1.8e62a72abc914p+0, 0x1.8ebebdb95ebe3p+0,
    0x1.8f1ae99157736p+0, 0x1.8f772ab79252ep+0, 0x1.8fd38130fc21cp+0, 0x1.902fed0282c8ap+0,
    0x1.908c6e311553ep+0, 0x1.90e904c1a3f39p+0, 0x1.9145b0b91ffc6p+0, 0x1.91a2721c7be71p+0,
    0x1.91ff48f0ab516p+0, 0x1.925c353aa2fe2p+0, 0x1.92b936ff58d53p+0, 0x1.93164e43c3e42p+0,
    0x1.93737b0cdc5e5p+0, 0x1.93d0bd5f9b9d2p+0, 0x1.942e1540fc205p+0, 0x1.948b82b5f98e5p+0,
    0x1.94e905c390b44p+0, 0x1.95469e6ebf868p+0, 0x1.95a44cbc8520fp+0, 0x1.960210b1e1c6ep+0,
    0x1.965fea53d6e3cp+0, 0x1.96bdd9a7670b3p+0, 0x1.971bdeb195f93p+0, 0x1.9779f97768928p+0,
    0x1.97d829fde4e5p+0, 0x1.9836704a1227bp+0, 0x1.9894cc60f8bb4p+0, 0x1.98f33e47a22a2p+0,
    0x1.9951c6031928dp+0, 0x1.99b0639869962p+0, 0x1.9a0f170ca07bap+0, 0x1.9a6de064cc0dap+0,
    0x1.9accbfa5fbabbp+0, 0x1.9b2bb4d53fe0dp+0, 0x1.9b8abff7aa639p+0, 0x1.9be9e1124e16bp+0,
    0x1.9c49182a3f09p+0, 0x1.9ca865449275fp+0, 0x1.9d07c8665ec5ap+0, 0x1.9d674194bb8d5p+0,
    0x1.9dc6d0d4c18f9p+0, 0x1.9e26762b8abc8p+0, 0x1.9e86319e32323p+0, 0x1.9ee60331d43cdp+0,
    0x1.9f45eaeb8e56fp+0, 0x1.9fa5e8d07f29ep+0, 0x1.a005fce5c68ddp+0, 0x1.a0662730858a5p+0,
    0x1.a0c667b5de565p+0, 0x1.a126be7af4589p+0, 0x1.a1872b84ec28p+0, 0x1.a1e7aed8eb8bbp+0,
    0x1.a248487c197b9p+0, 0x1.a2a8f8739e201p+0, 0x1.a309bec4a2d33p+0, 0x1.a36a9b7452203p+0,
    0x1.a3cb8e87d7c3fp+0, 0x1.a42c980460ad8p+0, 0x1.a48db7ef1afep+0, 0x1.a4eeee4d36093p+0,
    0x1.a5503b23e255dp+0, 0x1.a5b19e78519d5p+0, 0x1.a613184fb6ccep+0, 0x1.a674a8af46052p+0,
    0x1.a6d64f9c349abp+0, 0x1.a7380d1bb9166p+0, 0x1.a799e1330b358p+0, 0x1.a7fbcbe763ea2p+0,
    0x1.a85dcd3dfd5b5p+0, 0x1.a8bfe53c12e59p+0, 0x1.a92213e6e11acp+0, 0x1.a9845943a5c2ep+0,
    0x1.a9e6b5579fdbfp+0, 0x1.aa4928280f9a8p+0, 0x1.aaabb1ba3669ap+0, 0x1.ab0e521356ebap+0,
    0x1.ab710938b4fap+0, 0x1.abd3d72f95a5ap+0, 0x1.ac36bbfd3f37ap+0, 0x1.ac99b7a6f930dp+0,
    0x1.acfcca320c4aap+0, 0x1.ad5ff3a3c2774p+0, 0x1.adc3340166e1bp+0, 0x1.ae268b5045ee4p+0,
    0x1.ae89f995ad3adp+0, 0x1.aeed7ed6eb9f1p+0, 0x1.af511b19512cbp+0, 0x1.afb4ce622f2ffp+0,
    0x1.b01898b6d82f9p+0, 0x1.b07c7a1c9fed5p+0, 0x1.b0e07298db666p+0, 0x1.b1448230e0d31p+0,
    0x1.b1a8a8ea07a7ep+0, 0x1.b20ce6c9a8952p+0, 0x1.b2713bd51d87cp+0, 0x1.b2d5a811c1a92p+0,
    0x1.b33a2b84f15fbp+0, 0x1.b39ec6340a4f2p+0, 0x1.b40378246b589p+0, 0x1.b468415b749b1p+0,
    0x1.b4cd21de8773ap+0, 0x1.b53219b3067dcp+0, 0x1.b59728de5593ap+0, 0x1.b5fc4f65d9ce4p+0,
    0x1.b6618d4ef985fp+0, 0x1.b6c6e29f1c52ap+0, 0x1.b72c4f5bab0c1p+0, 0x1.b791d38a0fc9ep+0,
    0x1.b7f76f2fb5e47p+0, 0x1.b85d225209f49p+0, 0x1.b8c2ecf679d41p+0, 0x1.b928cf22749e4p+0,
    0x1.b98ec8db6aafap+0, 0x1.b9f4da26cda6ep+0, 0x1.ba5b030a1064ap+0, 0x1.bac1438aa70cp+0,
    0x1.bb279bae0702cp+0, 0x1.bb8e0b79a6f1fp+0, 0x1.bbf492f2fec59p+0, 0x1.bc5b321f87ad6p+0,
    0x1.bcc1e904bc1d2p+0, 0x1.bd28b7a817cc9p+0, 0x1.bd8f9e0f17b7fp+0, 0x1.bdf69c3f3a207p+0,
    0x1.be5db23dfe8c2p+0, 0x1.bec4e010e5c66p+0, 0x1.bf2c25bd71e09p+0, 0x1.bf93834926318p+0,
    0x1.bffaf8b98756ap+0, 0x1.c06286141b33dp+0, 0x1.c0ca2b5e68f3ap+0, 0x1.c131e89df907ep+0,
    0x1.c199bdd85529cp+0, 0x1.c201ab13085a4p+0, 0x1.c269b0539ee22p+0, 0x1.c2d1cd9fa652cp+0,
    0x1.c33a02fcad85ep+0, 0x1.c3a25070449e3p+0, 0x1.c40ab5fffd07ap+0, 0x1.c47333b16977bp+0,
    0x1.c4dbc98a1ded6p+0, 0x1.c544778fafb22p+0, 0x1.c5ad3dc7b5599p+0, 0x1.c6161c37c6c1fp+0,
    0x1.c67f12e57d14bp+0, 0x1.c6e821d672c66p+0, 0x1.c751491043973p+0, 0x1.c7ba88988c933p+0,
    0x1.c823e074ec129p+0, 0x1.c88d50ab01ba2p+0, 0x1.c8f6d9406e7b5p+0, 0x1.c9607a3ad494cp+0,
    0x1.c9ca339fd7925p+0, 0x1.ca3405751c4dbp+0, 0x1.ca9defc048ee8p+0, 0x1.cb07f28704eaap+0,
    0x1.cb720dcef9069p+0, 0x1.cbdc419dcf55cp+0, 0x1.cc468df9333a9p+0, 0x1.ccb0f2e6d1675p+0,
    0x1.cd1b706c57ddbp+0, 0x1.cd86068f75efap+0, 0x1.cdf0b555dc3fap+0, 0x1.ce5b7cc53cc0ap+0,
    0x1.cec65ce34ab6ap+0, 0x1.cf3155b5bab74p+0, 0x1.cf9c674242a94p+0, 0x1.d007918e99c5bp+0,
    0x1.d072d4a07897cp+0, 0x1.d0de307d98fdp+0, 0x1.d149a52bb626p+0, 0x1.d1b532b08c968p+0,
    0x1.d220d911da25ap+0, 0x1.d28c98555dfe2p+0, 0x1.d2f87080d89f2p+0, 0x1.d364619a0bdbdp+0,
    0x1.d3d06ba6badc3p+0, 0x1.d43c8eacaa1d6p+0, 0x1.d4a8cab19f719p+0, 0x1.d5151fbb6200ap+0,
    0x1.d5818dcfba487p+0, 0x1.d5ee14f4721dp+0, 0x1.d65ab52f54a8cp+0, 0x1.d6c76e862e6d3p+0,
    0x1.d73440fecd42ep+0, 0x1.d7a12c9f0059bp+0, 0x1.d80e316c98398p+0, 0x1.d87b4f6d66c22p+0,
    0x1.d8e886a73f2bbp+0, 0x1.d955d71ff6075p+0, 0x1.d9c340dd613eep+0, 0x1.da30c3e558159p+0,
    0x1.da9e603db3285p+0, 0x1.db0c15ec4c6e1p+0, 0x1.db79e4f6ff37dp+0, 0x1.dbe7cd63a8315p+0,
    0x1.dc55cf3825611p+0, 0x1.dcc3ea7a5628ep+0, 0x1.dd321f301b46p+0, 0x1.dda06d5f56d1ap+0,
    0x1.de0ed50dec40dp+0, 0x1.de7d5641c0658p+0, 0x1.deebf100b96dfp+0, 0x1.df5aa550bee5cp+0,
    0x1.dfc97337b9b5fp+0, 0x1.e0385abb94251p+0, 0x1.e0a75be239d7ep+0, 0x1.e11676b197d17p+0,
    0x1.e185ab2f9c736p+0, 0x1.e1f4f962377e7p+0, 0x1.e264614f5a129p+0, 0x1.e2d3e2fcf6af5p+0,
    0x1.e3437e7101343p+0, 0x1.e3b333b16ee12p+0, 0x1.e42302c436564p+0, 0x1.e492ebaf4f94dp+0,
    0x1.e502ee78b3ff6p+0, 0x1.e5730b265e59cp+0, 0x1.e5e341be4ac9cp+0, 0x1.e653924676d76p+0,
    0x1.e6c3fcc4e16dp+0, 0x1.e734813f8ad7cp+0, 0x1.e7a51fbc74c83p+0, 0x1.e815d841a252p+0,
    0x1.e886aad517ecbp+0, 0x1.e8f7977cdb74p+0, 0x1.e9689e3ef427ep+0, 0x1.e9d9bf216aad2p+0,
    0x1.ea4afa2a490dap+0, 0x1.eabc4f5f9ab87p+0, 0x1.eb2dbec76c829p+0, 0x1.eb9f4867cca6ep+0,
    0x1.ec10ec46cac6ap+0, 0x1.ec82aa6a77e9bp+0, 0x1.ecf482d8e67f1p+0, 0x1.ed6675982a5cdp+0,
    0x1.edd882ae58c0dp+0, 0x1.ee4aaa218851p+0, 0x1.eebcebf7d11b6p+0, 0x1.ef2f48374c96ap+0,
    0x1.efa1bee615a27p+0, 0x1.f014500a4887cp+0, 0x1.f086fbaa02f9p+0, 0x1.f0f9c1cb6412ap+0,
    0x1.f16ca2748c5b4p+0, 0x1.f1df9dab9dc42p+0, 0x1.f252b376bba97p+0, 0x1.f2c5e3dc0ad28p+0,
    0x1.f3392ee1b1722p+0, 0x1.f3ac948dd7274p+0, 0x1.f42014e6a4fccp+0, 0x1.f493aff2456a3p+0,
    0x1.f50765b6e454p+0, 0x1.f57b363aaf0bdp+0, 0x1.f5ef2183d450ap+0, 0x1.f6632798844f8p+0,
    0x1.f6d7487ef0a3bp+0, 0x1.f74b843d4c56bp+0, 0x1.f7bfdad9cbe14p+0, 0x1.f8344c5aa52afp+0,
    0x1.f8a8d8c60f8bp+0, 0x1.f91d802243c89p+0, 0x1.f99242757c1aep+0, 0x1.fa071fc5f429ap+0,
    0x1.fa7c1819e90d8p+0, 0x1.faf12b7799504p+0, 0x1.fb6659e544ed2p+0, 0x1.fbdba3692d514p+0,
    0x1.fc510809955bfp+0, 0x1.fcc687ccc15fp+0, 0x1.fd3c22b8f71f1p+0, 0x1.fdb1d8d47dd4p+0,
    0x1.fe27aa259e291p+0, 0x1.fe9d96b2a23d9p+0, 0x1.ff139e81d5a4dp+0, 0x1.ff89c1998566bp+0,
};

// 2^(n / 768) by the table: the integer part of n / 768 (rounded down) as the
// exponent, the rest from the table. The exponent is bounded so that it fits
// an int; 2^2000 and 2^-2000 are infinity and 0 as pow gives them.
double exp2Of768(int64_t n) {
    // One octave in linear periods: 12 semitones of 64, so 768, which is also the length of
    // exp2Of768ths.
    constexpr int64_t cycle = 12 * linearPeriodsPerSemitone;
    // Division rounded down rather than toward zero, so that the remainder is never negative. For
    // n = -1 it gives q = -1 and r = 767, and the result is table[767] / 2; plain division would
    // give q = 0 and r = -1, an index before the table.
    int64_t q = n >= 0 ? n / cycle : -((-n + cycle - 1) / cycle);
    // Taken from the unbounded q, which keeps r within 0..767. Bounding q first would leave a
    // remainder far outside the table for very large or very small n.
    const int r = int(n - q * cycle);
    if (q > 2000) q = 2000;
    if (q < -2000) q = -2000;
    // ldexp only moves the binary exponent, so the table's digits reach the result unrounded as
    // long as it stays in the normal range of a double.
    return std::ldexp(exp2Of768ths[r], int(q));
}

// trunc(sin(2 pi q / 256) x 64) with pi = 3.141592 (single precision), by q = 0..255.
constexpr int8_t autoVibratoSine[256] = {
    0, 1, 3, 4, 6, 7, 9, 10, 12, 14, 15, 17, 18, 20, 21, 23,
    24, 25, 27, 28, 30, 31, 32, 34, 35, 36, 38, 39, 40, 41, 42, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 54, 55, 56, 57, 57, 58,
    59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 62, 62, 62, 61, 61, 60, 60, 59,
    59, 58, 57, 57, 56, 55, 54, 54, 53, 52, 51, 50, 49, 48, 47, 46,
    45, 44, 42, 41, 40, 39, 38, 36, 35, 34, 32, 31, 30, 28, 27, 25,
    24, 23, 21, 20, 18, 17, 15, 14, 12, 10, 9, 7, 6, 4, 3, 1,
    0, -1, -3, -4, -6, -7, -9, -10, -12, -14, -15, -17, -18, -20, -21, -23,
    -24, -25, -27, -28, -30, -31, -32, -34, -35, -36, -38, -39, -40, -41, -42, -44,
    -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -54, -55, -56, -57, -57, -58,
    -59, -59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -63, -63, -63, -63,
    -63, -63, -63, -63, -63, -63, -63, -63, -62, -62, -62, -61, -61, -60, -60, -59,
    -59, -58, -57, -57, -56, -55, -54, -54, -53, -52, -51, -50, -49, -48, -47, -46,
    -45, -44, -42, -41, -40, -39, -38, -36, -35, -34, -32, -31, -30, -28, -27, -25,
    -24, -23, -21, -20, -18, -17, -15, -14, -12, -10, -9, -7, -6, -4, -3, -1,
};

// Frequency times period for the classic periods of formats other than MOD: period 1712 gives
// 14317056 / 1712 = 8362 whole Hz.
constexpr int64_t xmClassicClock = 14317056;
constexpr int64_t amigaClock = 3546895; // PAL, per Amiga period (a quarter of ours)

// The classic period of note k at finetune 0, with its fraction cut off. Note 48 is 13.375 x 2^7 =
// 1712, and note 49 is 1615.9, cut to 1615. It is a formula and not a lookup, so classicPeriod may
// ask for the neighbours of the first and last notes too.
int64_t classicTable(int k) { return int64_t(std::trunc(classicPeriodScale * std::pow(2.0, (classicTopNote - k) / 12.0))); }

// ProTracker's own periods at finetune 0 for its five octaves, from 1712
// (the engine's note 24; 4 x 1712 here) to 56: the values a MOD's cells
// hold, which the formula misses by a period here and there (906 for 904).
constexpr int amigaFirstNote = 24, amigaNotes = 60;
// Kept in the Amiga's unit; code that reads it multiplies by 4 to get the engine's. Index 0 is
// engine note 24, so note 48 is index 24: 428, or 1712 in the engine's periods.
constexpr uint16_t amigaPeriods[amigaNotes] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56,
};
} // namespace

// Finetune moves the period in a straight line toward the neighbouring note, in 128ths of a
// semitone. Note 48 at finetune 64: 1712 + (1615 - 1712) x 64 / 128 = 1664, the 48.5 being cut to
// 48. At finetune -64 the neighbour is note 47 (1813), and the result is 1762.
int classicPeriod(int n, int ft) {
    int64_t p = classicTable(n);
    // Below zero the slope is the one to the note beneath, which differs from the one above since
    // periods are not evenly spaced. Note 0 takes the line below this one instead: with a negative
    // finetune it extends the slope toward note 1 backwards, which still lengthens the period.
    if (ft < 0 && n != 0) return int(p - (p - classicTable(n - 1)) * -ft / 128);
    return int(p + (classicTable(n + 1) - p) * ft / 128);
}

namespace {
// The lowest octave, notes 0 to 11, before the factor 16 that c4SpeedPeriod applies. Its last
// entry is 907, where amigaPeriods has 906, so the two tables cannot stand in for each other.
constexpr uint16_t c4SpeedOctave[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
// The C4 speed at which a sample needs no correction: at this speed note 48 has classic period
// 1712 and linear period 4608.
constexpr int64_t c4SpeedReference = 8363;
// A classic period that carries the sample's tuning itself, so no finetune is needed. Note 48
// gives 1712 at speed 8363 and 856 at 16726. The speed is a divisor and must not be 0, which
// periodOfNote tests before calling. Notes below 0 act as note 0, since a negative n would spoil
// both the table index and the shift.
int c4SpeedPeriod(int n, uint32_t c4Speed, bool equalTempered) {
    if (n < 0) n = 0;
    // This way uses only the table's first entry and rounds once, at the end. The two ways differ
    // slightly: note 50 at speed 8363 is 1525 here and 1524 from the table.
    if (equalTempered) // the nearest whole period to the note's equal-tempered frequency
        return int(std::lround(double(c4SpeedReference) * 16 * c4SpeedOctave[0] * std::exp2(-n / 12.0) / c4Speed));
    // The octave shift cuts first and the division by the speed cuts again, so joining the two
    // into one rounding would change some periods.
    const int64_t octavePeriod = int64_t(c4SpeedReference) * 16 * c4SpeedOctave[n % 12] >> (n / 12);
    return int(octavePeriod / c4Speed);
}
} // namespace

namespace {
// ProTracker's periods of C-1 to B-1 for each finetune, from -8 to 7.
constexpr uint16_t amigaTunedOctave[16][12] = {
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480}, {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474}, {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467}, {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460}, {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457},
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453}, {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447}, {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441}, {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434}, {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431},
};
// 3 x 12 + 11: octave 3, semitone 11, which is engine note 24 + 47 = 71.
constexpr int amigaB3 = 47; // of the five octaves, from C-0
// The row of amigaTunedOctave for a finetune of the engine's scale, 16 steps to a row: -128 gives
// row 0, 0 gives row 8, 112 gives row 15. The bounds keep the index inside the 16 rows; a finetune
// between two rows goes to the one nearer 0.
int amigaTuneIndex(int ft) { return (ft < -128 ? -128 : ft > 112 ? 112 : ft) / 16 + 8; }
// A note of the five octaves (k from 0, C-0) at finetune f (-8..7), in our
// periods (4 x the Amiga's): C-1 to B-1 of its finetune, doubled or halved
// per octave without rounding the halves away (so to a quarter of an Amiga
// period); finetune 0 keeps the cells' own values but for B-0 (907).
int amigaTunedPeriod(int k, int f) {
    // The octave counts from C-0, one below the octave the tuned table holds. That is why the
    // scaling below starts from 8 times the entry: 4 for the engine's unit and 2 for the lower
    // octave.
    const int octave = k / 12, semitone = k % 12;
    // At finetune 0 the values must match the cells exactly, and halving would not give that: B-3
    // is 4 x 113 = 452 here, while the tuned row would give 453.
    if (f == 0) return semitone == 11 && octave == 0 ? 4 * 907 : 4 * amigaPeriods[k];
    // The added term is half the divisor, so a half rounds up; it is 0 in octave 0 and changes a
    // result only in octave 4. Finetune 1, semitone 2 has entry 757: octave 0 gives 6056, octave 3
    // gives 757, and octave 4 gives (6056 + 8) >> 4 = 379 for 378.5.
    return (amigaTunedOctave[f + 8][semitone] * 8 + (1 << octave >> 1)) >> octave;
}
} // namespace

namespace {
// FastTracker 2's periods of the Amiga frequency table: eight finetunes a
// semitone (-8..7 sixteenths of -128..127) from C at -8 up to B at 7 and
// the C above, in the octave whose C is 856; the last row is its own
// (443 and 440 where ProTracker has 444 and 441).
constexpr uint16_t ft2Periods[12 * 8 + 9] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814, 808, 802, 796, 791, 785,
    779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704, 699, 694, 689, 684, 678, 675,
    670, 665, 660, 655, 651, 646, 640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580,
    575, 570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513, 508, 505, 502, 498,
    494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457, 453, 450, 447, 443, 440, 437, 434, 431, 431,
};
// Note n (0: C-0) at finetune ft: the two neighbouring table values
// weighed by the finetune's last four bits, doubled to C-4's 1712, and cut
// down per octave as a whole number.
int ft2AmigaPeriod(int n, int ft) {
    // The shift rounds down, so ft -128..127 becomes -8..7, and the weight is 0..15 for negative
    // finetunes too: -1 is step -1 with weight 15. With n at least 0 the index stays within
    // 0..103, which leaves the entry after it inside the table's 105.
    const int i = (n % 12) * 8 + 8 + (ft >> 4), weight = ft & 15;
    // The weights add up to 16, and that factor stays in until the octave shift, so low octaves
    // keep the fraction. Note 48 at finetune 0 is 856 x 16 x 2 >> 4 = 1712; at finetune 8 it is
    // (856 x 8 + 850 x 8) x 2 >> 4 = 1706.
    return ((ft2Periods[i] * (16 - weight) + ft2Periods[i + 1] * weight) * 2) >> (n / 12);
}
} // namespace

// The shortest period, and so the highest pitch, for a finetune: its own B-3, but not below 452,
// the B-3 of the cells' values. Finetune 0 gives 453, -128 gives 480, and 112 has 431 and so gives
// 452. The table entry needs no scaling, as the quarter for two octaves up and the factor 4 of the
// engine's unit cancel out.
int32_t amigaTopPeriod(int ft) {
    const int b3 = amigaTunedOctave[amigaTuneIndex(ft)][11]; // B-1: B-3 is a quarter of it
    return b3 < 4 * 113 ? 4 * 113 : b3;
}
// The longest period, and so the lowest pitch: C-1 at the finetune, in the engine's unit. That is
// 4 x 856 = 3424 at finetune 0 and 4 x 907 = 3628 at -128.
int32_t amigaBottomPeriod(int ft) { return 4 * amigaTunedOctave[amigaTuneIndex(ft)][0]; }

// The first rule that fits decides, so the order of the tests matters. A non-zero c4Speed comes
// before everything else and makes ft irrelevant. In linear periods, note 48 at speed 8363 is 7680
// - 3072 = 4608, and twice the speed takes off 768 more, giving 3840.
int periodOfNote(const Song* song, int n, int ft, uint32_t c4Speed) {
    // A linear period from the sample's C4 speed: the note's, moved by the
    // speed's distance from the reference in 768ths of an octave.
    if (c4Speed && (song->flags & SONG_LINEAR_FREQUENCIES))
        return linearBasePeriod - linearPeriodsPerSemitone * n -
               int(std::lround(12.0 * linearPeriodsPerSemitone * std::log2(double(c4Speed) / double(c4SpeedReference))));
    // Beyond this line c4Speed is 0 and the finetune tunes the note.
    if (c4Speed) return c4SpeedPeriod(n, c4Speed, song->rules.c4SpeedPeriodsEqualTempered);
    // Clearing the low three bits rounds down for both signs: 15 becomes 8, and -1 becomes -8. It
    // has to come before the branches below, since each of them reads ft.
    if (song->rules.finetuneInSixteenths) ft &= ~7; // down to the sixteenth below (-1 is -8)
    // A semitone is 128 finetune steps but 64 linear periods, hence the half. Note 48 at finetune
    // 64 is 4608 - 32 = 4576.
    if (song->flags & SONG_LINEAR_FREQUENCIES) return linearBasePeriod - linearPeriodsPerSemitone * n - ft / 2;
    // The bounds on n and ft are what ft2AmigaPeriod needs to stay inside its table; values
    // outside them go on to the rules below.
    if (song->rules.ft2AmigaPeriods && n >= 0 && ft >= -128 && ft < 128) return ft2AmigaPeriod(n, ft);
    // The tuned table has a row for each 16 finetune steps and covers five octaves. A finetune
    // between rows or a note outside the octaves falls through, in the end to classicPeriod.
    if (song->rules.amigaTunedPeriods && ft % 16 == 0 && n >= amigaFirstNote && n < amigaFirstNote + amigaNotes) {
        // Both arguments change scale here: the note counts from C-0, and the finetune is in steps
        // of 16, -8..7.
        const int period = amigaTunedPeriod(n - amigaFirstNote, ft / 16);
        // B-3 is heard at the highest a slide reaches.
        const bool atTheTop = song->rules.finetunedPeriodLimits && n - amigaFirstNote == amigaB3;
        // B-3 at finetune 0 has period 452 but a top of 453, so 453 is used; at finetune 16 the
        // tuned 450 becomes 452. Without this a struck B-3 would sound higher than the limit
        // amigaTopPeriod sets for the same finetune.
        return atTheTop && period < amigaTopPeriod(ft) ? amigaTopPeriod(ft) : period;
    }
    // Matters when amigaTunedPeriods is off, since that rule has already taken these notes at
    // finetune 0. It gives the cells' values where the formula differs: note 71 is 452 here and
    // 453 by classicPeriod.
    if (song->rules.amigaPeriodTable && ft == 0 && n >= amigaFirstNote && n < amigaFirstNote + amigaNotes)
        return 4 * amigaPeriods[n - amigaFirstNote];
    // The last resort takes any note and finetune, as it works from the formula and not from a
    // table.
    return classicPeriod(n, ft);
}

// Ties the note's period to its unrounded frequency, so that frequencyOf can work out slides and
// vibrato as ratios from that pair. It reads notePeriod and realNote, so both must already belong
// to the new note when it runs.
void setExactNote(const Song* song, Channel* ch, uint32_t c4Speed) {
    if (!song->rules.exactNoteFrequencies || !c4Speed) {
        // A frequency of 0 means there is no exact note. frequencyOf tests this field before it
        // uses exactPeriod, so the old exactPeriod may stay.
        ch->exactFrequency = 0;
        return;
    }
    // The period as rounded by periodOfNote. As long as the channel stays on it the ratio is 1,
    // and the rounding does not reach the pitch.
    ch->exactPeriod = ch->notePeriod;
    // Note 48 sounds at the C4 speed itself, and each 12 notes double it: speed 8363 at note 60 is
    // 8363 x 2^(768 / 768) = 16726 Hz.
    ch->exactFrequency = double(c4Speed) * exp2Of768(int64_t(linearPeriodsPerSemitone) * (ch->realNote - 48));
}

namespace {
// The channel's frequency in Hz; with `whole` each step of it is cut to whole Hz.
double frequencyOf(const Song* song, const Channel* ch, bool whole) {
    // The cut is made at each step and not once at the end, so the whole result can be lower than
    // the exact one cut down. With a shift of one octave, 8363.6 Hz gives 16726 in whole steps and
    // 16727.2 without.
    const auto cut = [whole](double x) { return whole ? std::trunc(x) : x; };
    // Widened to 64 bits so that the sums and differences of period, delta and shift below cannot
    // overflow.
    int64_t p = ch->period, d = ch->periodDelta;
    const int32_t shift = ch->impulseNote.pitchShift; // an IT's pitch envelope: 0 for the other formats
    // The note's own frequency (exactNoteFrequencies), a hair up so that a
    // whole number of Hz reached through a ratio is not cut to the one below.
    double exact = ch->exactFrequency * (1 + 0x1p-40);
    double f;
    // Linear periods are logarithms of the frequency, so offsets add up in the exponent. Classic
    // periods are inverse to it, so there the offset goes into the divisor.
    if (song->flags & SONG_LINEAR_FREQUENCIES) {
        // From the note's own frequency at its period, or from the reference's.
        const double base = exact != 0 ? exact : double(linearReferenceFrequency);
        // Base and starting period must come from the same pair, either the note's own or the
        // reference's; mixing them would shift every pitch.
        const int64_t from = exact != 0 ? ch->exactPeriod : linearReferencePeriod;
        // A shorter period raises the exponent: from the reference pair, period 3840 is 4608 -
        // 3840 = 768 above it, one octave, 16726 Hz. The delta enters with a plus sign, so a
        // positive delta raises the pitch here and lowers it in the classic branch.
        f = cut(base * exp2Of768(from - p + d + shift));
    } else {
        int64_t sum = p + d;
        // Handled before the floor below, so a sum of exactly 0 returns 0 under pitchTopStopsNote
        // as well. It also keeps 0 out of the divisions.
        if (sum == 0) return 0; // updateVoice leaves the step alone then
        // Negative sums are caught here too, so under this rule the divisor is at least
        // stopPeriodFloor.
        if (song->rules.pitchTopStopsNote && sum < stopPeriodFloor) {
            sum = stopPeriodFloor;
            exact = 0; // the top's own frequency
        }
        // Scaling from the stored pair hides the rounding of the period. A sample of speed 22050
        // at note 48 has period 649, which by the clock would be 22060 Hz; from the pair it stays
        // 22050.
        if (exact != 0)
            f = cut(exact * (double(ch->exactPeriod) / double(sum))); // 1 at the note's own period
        else if (whole)
            f = double((song->format == ModuleFormat::mod ? amigaClock * 4 : xmClassicClock) / sum);
        else
            f = double(song->format == ModuleFormat::mod ? amigaClock * 4 : xmClassicClock) / double(sum);
        // The shift is in 768ths of an octave and cannot be added to a classic period, so it
        // multiplies the frequency: 768 doubles it. In whole mode this is a second cut.
        if (shift) f = cut(f * std::exp2(shift / 768.0));
    }
    // The highest frequency the step may take: its integer part stays below
    // 256, which the mixer's boundary search relies on.
    const double maxFrequency = 256.0 * song->rate - 1;
    // This also turns the infinity that exp2Of768 gives for a huge exponent into a finite number,
    // which channelFrequency needs before it converts to an integer.
    if (f > maxFrequency) f = maxFrequency;
    // Negative frequencies come from a classic sum below 0 when pitchTopStopsNote is off; they
    // keep their sign and get the same bound.
    if (f < -maxFrequency) f = -maxFrequency;
    return f;
}
} // namespace

// The conversion drops nothing more, as each step in frequencyOf has already been cut to whole Hz.
int32_t channelFrequency(const Song* song, const Channel* ch) { return int32_t(frequencyOf(song, ch, true)); }

// The same path with the fractions kept. The two functions can differ by more than the last
// fraction, because the other one also cuts between steps.
double channelExactFrequency(const Song* song, const Channel* ch) { return frequencyOf(song, ch, false); }

// Gives only the size of the wave, 0..255; the callers add the sign from the oscillator's
// position. Negative positions work too, as the mask maps -32..-1 to 0..31. firstHalf matters to
// the ramp alone.
int waveValue(WaveShape shape, int32_t p, bool firstHalf) {
    switch (shape) {
    case WAVE_SINE: return vibratoSine[p & 31];
    case WAVE_RAMP: {
        const int t = (p & 31) * 8;
        // Rising 0..248 in the first half and falling 255..7 in the second. At step 8 the sizes
        // are 64 and 191.
        return firstHalf ? t : 255 - t;
    }
    default: return 255; // square
    }
}

// Sets periodDelta from the vibrato's present position and does not move the position; advancing
// it is left to the caller. The delta is replaced and not added to, so applyAutoVibrato, which
// adds, has to run after it.
void applyVibrato(Channel* ch, bool downFirst, bool impulseWave) {
    const Oscillator& o = ch->vibrato;
    const WaveShape shape = vibratoShapes[o.waveform & 3];
    // Impulse Tracker's ramp falls from its top over each half (the other half's size, of the position's sign).
    const bool turned = impulseWave && shape == WAVE_RAMP;
    // With the flag turned, the positive half shrinks from 255 to 7 and the negative half grows
    // from 0 to 248. Once signed, the two make one steady sawtooth.
    const int size = waveValue(shape, o.position, (o.position >= 0) != turned) * o.depth;
    // Depth 4 at the peak is 255 x 4 = 1020. The Impulse wave gives 1020 >> 5 = 31; the other
    // first cuts to whole Amiga periods, 7, and then scales to 28, so it moves in steps of 4. Fine
    // vibrato gives 7 either way.
    const int d = impulseWave ? size >> (ch->vibratoFine ? 7 : 5) : (size >> 7) << (ch->vibratoFine ? 0 : 2);
    // In classic periods a negative delta is a higher pitch, so the first half goes up unless
    // downFirst is set.
    ch->periodDelta = (o.position >= 0) != downFirst ? -d : d;
    ch->updateFlags |= UPDATE_FREQUENCY;
}

// Half the step of applyVibrato's Impulse wave: the peak at depth 4 is 1020 >> 6 = 15, and 3 when
// fine. The sign is the opposite of applyVibrato's without downFirst: the first half gives a
// positive delta. The position is left for the caller to move.
void applyFinerVibrato(Channel* ch) {
    const Oscillator& o = ch->vibrato;
    const WaveShape shape = vibratoShapes[o.waveform & 3];
    // The ramp falls from its top over each half (down in pitch over the cycle), as under impulseVibratoWave.
    const int d = (waveValue(shape, o.position, (o.position >= 0) != (shape == WAVE_RAMP)) * o.depth) >> (ch->vibratoFine ? 8 : 6);
    ch->periodDelta = o.position >= 0 ? d : -d;
    ch->updateFlags |= UPDATE_FREQUENCY;
}

void applyPanbrello(Channel* ch) {
    Oscillator& o = ch->panbrello;
    int wave; // -64..64
    const int p = o.position; // -128..127
    switch (o.waveform & 3) {
    // Runs from 64 at position -128 through 0 down to -63 at 127.
    case 1: wave = -p / 2; break; // ramp down
    case 2: wave = p >= 0 ? 64 : -64; break;
    case 3: {
        uint32_t& r = ch->panbrelloRandom;
        // The unsigned product wraps by definition, so the sequence repeats exactly for the same
        // starting state. Each call draws a new value, and the position plays no part.
        r = r * 1103515245u + 12345u;
        // The upper 16 bits modulo 129 give 0..128, which moves to -64..64.
        wave = int((r >> 16) % 129) - 64;
        break;
    }
    // Four positions share one sine step, so 256 positions cover the table once for each half.
    // Adding 2 rounds the quarter, which makes the peak 255 a full 64: position 64 gives 64 and
    // -64 gives -64.
    default: wave = (vibratoSine[(p >> 2) & 31] + 2) / 4 * (p >= 0 ? 1 : -1); break;
    }
    // The shift rounds down, and the added 2 keeps both sides even: at depth 15, wave 64 gives 962
    // >> 3 = 120 and wave -64 gives -958 >> 3 = -120.
    ch->panDelta = (wave * o.depth + 2) >> 3;
    ch->updateFlags |= UPDATE_PAN;
    // Moved after the wave was read, so a fresh position is heard before the first step.
    advanceOscillator(o, OscillatorCycle{256, 127});
}

// Sets volumeDelta, an offset that leaves the channel's own volume unchanged. The offset is
// limited so that volume plus delta stays within 0..maxVolume.
void applyTremolo(Channel* ch, bool rampByVibrato, bool halfDepth, bool advance) {
    Oscillator& o = ch->tremolo;
    const WaveShape shape = tremoloShapes[o.waveform & 3];
    // Under rampByVibrato the vibrato's position decides whether the tremolo's ramp rises or
    // falls, while the step within it and the sign below still come from the tremolo's own
    // position.
    const bool firstHalf = (shape == WAVE_RAMP && rampByVibrato ? ch->vibrato.position : o.position) >= 0;
    // Depth 4 at the peak: 1020 >> 6 = 15, or 7 with halfDepth.
    const int d = (waveValue(shape, o.position, firstHalf) * o.depth) >> (halfDepth ? 7 : 6);
    // Both limits shorten the delta and not the sum. In the second half, volume 10 with d = 15
    // gives -10, silence and not a negative volume.
    if (o.position >= 0) ch->volumeDelta = ch->volume + d > maxVolume ? maxVolume - ch->volume : d;
    else ch->volumeDelta = ch->volume - d < 0 ? -ch->volume : -d;
    // Without advance the next call reads the same position again.
    if (advance) advanceOscillator(o, waveCycle);
    ch->updateFlags |= UPDATE_VOLUME;
}

// Two ways of counting the on and off ticks, and they use tremorPos differently: a flag with a
// countdown, or a plain count from 0. A value left by one way means something else to the other.
void applyTremor(Channel* ch, bool phaseByPhase) {
    if (phaseByPhase) {
        // tremorPos: bit 7 set while sounding, the ticks left of the phase below it.
        bool on = ch->tremorPos & tremorSounding;
        // Counts this tick off first; below 0 means the phase ended on the tick before.
        int left = (ch->tremorPos & ~tremorSounding) - 1;
        // From tremorPos 0, silent with nothing left, the first call switches to sounding. With 3
        // on and 2 off, three ticks sound (2, 1, 0 left), then two are silent (1, 0 left), and so
        // on.
        if (left < 0) {
            on = !on;
            // One less than the length, because the present tick is already the first of the new
            // phase. New lengths are read only here, so a change waits for the next switch.
            left = (on ? ch->tremorOn : ch->tremorOff) - 1;
        }
        ch->tremorPos = uint8_t((on ? tremorSounding : 0) | left);
        // Sounding ticks leave volumeDelta as it was.
        if (!on) ch->volumeDelta = -ch->volume;
        ch->updateFlags |= UPDATE_VOLUME;
        return;
    }
    // With 3 on and 2 off, counts 0 to 2 sound and 3 and 4 are silent. With tremorOn 0 each tick
    // is silent.
    if (ch->tremorPos >= ch->tremorOn) ch->volumeDelta = -ch->volume;
    ch->tremorPos = uint8_t(ch->tremorPos + 1);
    // Tested as at least and not as equal, so a count already past the end starts over when the
    // lengths have become shorter.
    if (ch->tremorPos >= ch->tremorOn + ch->tremorOff) ch->tremorPos = 0;
    ch->updateFlags |= UPDATE_VOLUME;
}

namespace {
// The instrument vibrato's wave at a position of 0..255, -64..64, by the instrument's type.
int autoVibratoWave(int type, int q) {
    switch (type) {
    case 0: return autoVibratoSine[q & 255];                                             // sine, -63..63
    case 1: return q < 128 ? 64 : -64;                                                   // square
    // Begins at 0, falls to -64 at position 127, jumps to 64 at 128 and falls back to 0.
    case 2: return (128 - ((q + 128) % 256)) >> 1;                                       // falling ramp
    // Begins at 0 and rises to 64 at position 128, drops to -64 at 129 and climbs back to -1.
    // Starting from 384 keeps the operand of the remainder positive for positions up to 255.
    case 3: return (128 - ((384 - q) % 256)) >> 1;                                       // rising ramp
    default: return 0; // undefined types: no offset
    }
}
} // namespace

// Rate, depth and type are copied from the instrument on each call, while the position and the
// sweep's progress live in the channel. The result is added to periodDelta, so that must be set
// anew before each call or the offsets would pile up.
void applyAutoVibrato(Channel* ch, const Instrument* ins) {
    Oscillator& o = ch->autoVibrato;
    o.speed = ins->vibratoRate;
    o.depth = ins->vibratoDepth;
    o.waveform = ins->vibratoType;
    int v = autoVibratoWave(o.waveform, o.position) * o.depth;
    // Fades the vibrato in over vibratoSweep ticks; a sweep of 0 means full depth at once and must
    // skip the division. At the sine's peak with depth 8, v is 63 x 8 = 504; at sweep position 4
    // of 16 it is 126.
    if (ins->vibratoSweep != 0) v = v * o.sweepPosition / ins->vibratoSweep;
    // The 504 of full depth becomes 7 periods, and the 126 becomes 1. The shift rounds down, so
    // even a small negative v gives -1.
    ch->periodDelta += v >> 6;
    // Counted after use, so the first tick of a sweep that starts at 0 has no offset. It stops at
    // the sweep's length, where the factor above is 1.
    if (o.sweepPosition < ins->vibratoSweep) o.sweepPosition++;
    advanceOscillator(o, autoVibratoCycle);
    ch->updateFlags |= UPDATE_FREQUENCY;
}
