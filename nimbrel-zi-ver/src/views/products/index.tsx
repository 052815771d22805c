import { useState } from 'preact/hooks';
import { Box } from 'lucide-preact';
import { api } from '../../api/client';
import { employeeLabel, isSystemRecord, productFormTitle, statusLabel } from '../../format/labels';
import type { ProductForm as ProductFormValue } from '../../format/payloads';
import type { Product } from '../../model/types';
import type { ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { InfoGrid } from '../../widgets/display';
import { Modal } from '../../widgets/Modal';
import { patchButton } from '../forms/patch-button';
import { ProductForm } from './ProductForm';

export interface ProductsViewProps {
  data: Pick<ViewData, 'snapshot' | 'busy' | 'pendingAction'>;
  actions: Pick<ViewActions, 'run'>;
  language: Pick<ViewLanguage, 't'>;
}

const NEW_PRODUCT: ProductFormValue = { name: '', asset_uri: '' };

/** The product portfolio as cards, with the form to create or edit a product. */
export function ProductsView({ data, actions: { run }, language: { t } }: ProductsViewProps) {
  const { snapshot, busy, pendingAction } = data;
  const [editing, setEditing] = useState<ProductFormValue | null>(null);
  const version = snapshot.entity_versions?.products;

  const patch = (product: Product, action: string, body: Record<string, string>) =>
    patchButton({ run, busy, pendingAction }, 'product', product.id, action, () =>
      api.patchProduct(product.id, body, version),
    );

  return (
    <div class="stack">
      <div class="section-head">
        <h2>{t('products.title')}</h2>
        <button type="button" class="primary" onClick={() => setEditing({ ...NEW_PRODUCT })}>
          <Box size={16} aria-hidden="true" />
          {t('products.new')}
        </button>
      </div>
      {editing && (
        <Modal title={productFormTitle(snapshot, editing, t)} onClose={() => setEditing(null)} t={t}>
          <ProductForm value={editing} snapshot={snapshot} run={run} onClose={() => setEditing(null)} t={t} />
        </Modal>
      )}
      <div class="entity-grid">
        {snapshot.products.map((product) => (
          <article key={product.id} class="entity-card" data-product={product.id}>
            <div class="tight-row">
              {/* A stage that reads as the status ("Active", "Active") is shown once. */}
              {product.stage !== product.status && <span class="badge">{statusLabel(product.stage, t)}</span>}
              <span class="badge">{statusLabel(product.status, t)}</span>
              {isSystemRecord(product) && <span class="badge system">{t('employees.system')}</span>}
            </div>
            <h3>{product.name}</h3>
            <p>{product.type}</p>
            <InfoGrid
              items={[
                [t('info.owner'), employeeLabel(snapshot, product.owner_employee_id, t)],
                [t('info.asset'), product.asset_uri || t('info.none')],
                [
                  t('info.tasks'),
                  String(snapshot.tasks.filter((task) => task.product_id === product.id).length),
                ],
              ]}
            />
            <div class="button-row">
              <button type="button" onClick={() => setEditing({ ...product })}>
                {t('products.edit')}
              </button>
              <ActionButton
                {...patch(product, 'toggle', { status: product.status === 'active' ? 'paused' : 'active' })}
              >
                {product.status === 'active' ? t('products.pause') : t('products.resume')}
              </ActionButton>
              {!isSystemRecord(product) && (
                <ActionButton {...patch(product, 'archive', { status: 'archived', stage: 'archived' })}>
                  {t('products.archive')}
                </ActionButton>
              )}
            </div>
          </article>
        ))}
      </div>
    </div>
  );
}
