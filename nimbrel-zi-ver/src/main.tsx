import { render } from 'preact';
import { WorkspaceApp } from './shell/WorkspaceApp';
import './styles/index.css';

const root = document.getElementById('root');
if (root) render(<WorkspaceApp />, root);
