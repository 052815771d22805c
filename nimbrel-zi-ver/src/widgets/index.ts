export * from './buttons';
export * from './display';
export * from './fields';
export { FormFrame, type FormFrameProps } from './FormFrame';
export { Modal, type ModalProps } from './Modal';
